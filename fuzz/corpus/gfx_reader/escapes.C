gRC->file("a\"b\\c\n");
gSystem->Exit(0);
