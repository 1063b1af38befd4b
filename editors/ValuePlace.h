#pragma once
// Where a frame shows one parameter's value: a field of its own, or a cell of
// one of its grids. A row of flags is shown in several cells, one character
// of the value each, so each can be marked and put back alone.

#include <vector>

class QWidget;

struct TValuePlace {
  QWidget* Editor = nullptr;  // the field, or the grid
  int Column = -1;            // the grid's cell; -1 for a field
  int Row = -1;
  int Char = -1;  // the character of the value the cell shows; -1: all of it

  bool IsCell() const { return Column >= 0; }
};

using TValuePlaces = std::vector<TValuePlace>;
