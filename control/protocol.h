// Handlers of the xboard/WinBoard protocol and of the engine's game and debugging commands.
#pragma once

#include "control/command.h"
#include "control/main.h"

COMMAND(MoveNowCommand);
COMMAND(AnalyzeProgressCommand);
COMMAND(AcceptedCommand);
COMMAND(AnalyzeCommand);
COMMAND(BlackCommand);
COMMAND(ComputerCommand);
COMMAND(DumpCommand);
COMMAND(EasyCommand);
COMMAND(DrawCommand);
COMMAND(EditCommand);
COMMAND(EvalCommand);
COMMAND(ExitCommand);
COMMAND(ForceCommand);
COMMAND(GoCommand);
COMMAND(HardCommand);
COMMAND(HintCommand);
COMMAND(LevelCommand);
COMMAND(NameCommand);
COMMAND(NewCommand);
COMMAND(NoPostCommand);
COMMAND(OtimCommand);
COMMAND(PingCommand);
COMMAND(PlayOtherCommand);
COMMAND(PostCommand);
COMMAND(ProtoverCommand);
COMMAND(QuitCommand);
COMMAND(RandomCommand);
COMMAND(RatedCommand);
COMMAND(RatingCommand);
COMMAND(RemoveCommand);
COMMAND(ResultCommand);
COMMAND(SearchDepthCommand);
COMMAND(SetBoardCommand);
COMMAND(SearchTimeCommand);
COMMAND(TestCommand);
COMMAND(TimeCommand);
COMMAND(UndoCommand);
COMMAND(UnratedCommand);
COMMAND(VariantCommand);
COMMAND(VersionCommand);
COMMAND(WhiteCommand);
COMMAND(XboardCommand);

// The mode saved by "analyze" and restored by "exit".
extern GAME_MODE g_eModeBeforeAnalyze;

// Prints the size table of "dump sizes".
void DumpSizes();
