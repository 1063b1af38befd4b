#pragma once
// The commands of vx8cli, each giving its exit status.

#include <memory>
#include "cli/CliOptions.h"
#include "cli/CliSession.h"
#include "cli/Output.h"

#include "store/Records.h"
#include "store/Store.h"

int RunPorts(const TOutput& out);
// Every parameter code of one generation (0: both): name, rule, description.
int RunCodes(const TCliOptions& o, const TOutput& out);
int RunStatus(const TCliOptions& o, TCliSession& session, const TOutput& out);
int RunRead(const TCliOptions& o, TCliSession& session, const TOutput& out);
int RunWrite(const TCliOptions& o, TCliSession& session, const TOutput& out);
int RunDiff(const TCliOptions& o, TCliSession& session, const TOutput& out);
int RunRestore(const TCliOptions& o, TCliSession& session, const TOutput& out);
int RunFlash(const TCliOptions& o, TCliSession& session, const TOutput& out);
// The journal, newest first, a page at a time; or the configuration kept
// with one entry.
int RunHistory(const TCliOptions& o, TRecords& records, const TOutput& out);
// A configuration sheet (PDF) of a device or a settings file.
int RunSheet(const TCliOptions& o, TCliSession& session, const TOutput& out);
// A station: one worker per port, each on a session of its own; every
// worker's entries go into the records.
int RunProvision(const TCliOptions& o, TRecords& records, const TOutput& out);
// units import: a units table as a batch; units export: a batch's record.
int RunUnits(const TCliOptions& o, const TOutput& out);
// The database a station's rows are in: --database, else the window's, else
// this PC's file; none, with the reason, when it cannot be used.
std::unique_ptr<TStore> RowStore(const TCliOptions& o, std::string& error);
// Imports a units table as the batch NAME (the same rows again change
// nothing); false with an exit status and the reason.
bool ImportUnits(TStore& store, const QString& file, const QString& name, TBatch& batch,
                 bool& existed, int& status, std::string& error);
// The batch a units table is imported as when no name is given: its file's name.
QString BatchNameOf(const QString& unitsFile);
