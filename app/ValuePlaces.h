#pragma once
// Where the window shows each parameter of a generation: the field or
// selector a map row names, or the cells of a frame's grid (a flag row has a
// box for each character). Both ways round: a code's places for its marks
// and for finding it, and the code under a field or cell for its context
// menu.

#include <optional>
#include <string>
#include <vector>

#include "editors/ValuePlace.h"
#include "model/ParameterMaps.h"

class QWidget;

// The places of one map row; nothing for a row without an editor or a
// display.
TValuePlaces PlacesOf(QWidget& window, const TParameterRow& row);

// A parameter's place with its code.
struct TPlacedValue {
  std::string Code;
  TValuePlace Place;
};

// Every place of a generation's editable parameters, in map order.
std::vector<TPlacedValue> AllPlaces(QWidget& window, int generation);

// The parameter shown by a widget (or a widget inside a selector or field),
// at a cell of it when it is a grid (column and row -1 otherwise); nothing
// when it shows none of the generation's parameters.
std::optional<TPlacedValue> ValueAt(QWidget& window, int generation, const QWidget* widget,
                                    int column = -1, int row = -1);
