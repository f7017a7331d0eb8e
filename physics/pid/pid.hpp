// The b-tagging library (BT): the routines other subsystems call.
#pragma once

// Monte-Carlo truth: the TREE number of the mother of a TREE particle, 0
// when it has none or on error.
int BTMAMA(int itree);

// The identification package's lambda-finder cards, declared at the
// display's initialisation, and its set-up after the cards.
void IDLAIN();
void IDSETR();
