gRC->skip(1,2,3,4)
/* unterminated