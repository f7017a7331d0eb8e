gRC->skip(-1e999, 1e400);
