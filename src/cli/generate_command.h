#pragma once
// plexomar-cli generate as a function, for the commands that end in a
// package of their own (watch's update package), written exactly as the
// generate command writes it.

#include <string>

namespace plexomar::cli {

struct GenerateOptions {
  std::string list;
  std::string out;
  int format = 0;
  bool force = false;
  bool fresh = false;
};

/// The whole generate command; its exit code (generate_command.cpp lists them).
int RunGenerate(const GenerateOptions& options);

}  // namespace plexomar::cli
