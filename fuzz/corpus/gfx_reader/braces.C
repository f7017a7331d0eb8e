{
  gRC->skip(5, 2);
  gRC->file("$XTAVO/data/a.fxddst");
}
