#pragma once
// "Сохранить" of an internal card with every field changed, timed beside the bare transaction that writes the same
// rows (the document row, one journal row) and the bare transaction with ten parameter value rows as well.

#include <vector>

class Program;

struct CardSaveTimes {
    std::vector<double> saves, bare, bareParams;  // ms per save
    int journaled = 0;                            // journal rows the card's saves wrote
    bool refused = false;                         // a save was refused: the figures are incomplete
};

// The last internal document's card, saved `count` times by the program's window.
CardSaveTimes MeasureCardSave(Program& p, int count = 15);
