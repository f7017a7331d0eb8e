// The event-selection package's entries used by the framework.
#pragma once

void QVCHIN();
void RSLSET();
void RSELRE(int& isel);
void RSELDA(int& isel);
