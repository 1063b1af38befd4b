#pragma once
// What vx8cli says about itself: the general help, the help of each command
// and its version.

#include <optional>
#include <string>
#include <vector>

// The general help: every command in a line, the options all commands share,
// the exit statuses.
std::string CliUsage();

// The help of one command: its usage, what it does and each of its options;
// nothing for a command vx8cli does not have.
std::optional<std::string> CommandHelp(const std::string& command);

// The commands, in the order the general help lists them.
std::vector<std::string> CliCommands();

// "vx8cli VERSION (Qt VERSION)": the version the packages carry and the Qt
// that runs it.
std::string CliVersion();
