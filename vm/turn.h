// A script thread's turn (vm/turn.cpp), as the interpreter's passes run it.
#pragma once
#include <cstdint>

struct ThreadRecord;

// Runs the thread's instructions until one ends its turn or the stop flag is set.
void Vm_RunTurn(ThreadRecord* rec);

// While the run is paused: pumps window messages until the main window is active again.
// 1 when the program ends first (the message loop ended or the stop flag is set), else 0.
int Vm_WaitWhilePaused();
