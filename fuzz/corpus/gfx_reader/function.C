// defaults
void xtavo_defaults() {
  gRC->lego("ECAL", 30.5f);
  gRC->next();
}
