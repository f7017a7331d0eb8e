#!comment
gRC->skip(+3, -1e0); /* mid */ gRC->next();
