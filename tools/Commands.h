#ifndef LORANDIX_COMMANDS_H
#define LORANDIX_COMMANDS_H

// The subcommands of lorandix. Each add function registers one subcommand,
// its options and the job it runs, with the program's parser.

#include "CommandSupport.h"

namespace lorandix
{
namespace cli
{
// Meshes: their report, cuts, deletions and formats.
void addInfo(CLI::App& app, CommandContext& context);
void addCut(CLI::App& app, CommandContext& context);
void addDelete(CLI::App& app, CommandContext& context);
void addConvert(CLI::App& app, CommandContext& context);

// Airways: section areas, profiles and volume.
void addSection(CLI::App& app, CommandContext& context);
void addAirway(CLI::App& app, CommandContext& context);

// Surfaces: remeshing, simplification, Delaunay flips.
void addRemesh(CLI::App& app, CommandContext& context);
void addSimplify(CLI::App& app, CommandContext& context);
void addDelaunay(CLI::App& app, CommandContext& context);

// Reconstructions of closed surfaces.
void addRecon(CLI::App& app, CommandContext& context);
void addPoisson(CLI::App& app, CommandContext& context);

// One job over many inputs.
void addBatch(CLI::App& app, CommandContext& context);

// Pictures: an interactive window and off-screen snapshots.
void addView(CLI::App& app, CommandContext& context);
void addSnapshot(CLI::App& app, CommandContext& context);
}
}

#endif
