#pragma once
// Where the programs keep their records for this user: the database file and
// the journal of earlier versions.

#include <QString>

// Names the folder instead. A variable of our own: on Windows Qt takes the
// folder from the system whatever XDG_DATA_HOME says, and tests (also under
// Wine) must keep to folders of their own.
inline constexpr char kDataFolderVariable[] = "VX8_DATA_DIR";

// The folder kDataFolderVariable names, else the user's data folder +
// "/VX8config" ($XDG_DATA_HOME, else ~/.local/share; %LOCALAPPDATA% on
// Windows). Looked up on each call, so tests can move it.
QString ProgramDataFolder();
