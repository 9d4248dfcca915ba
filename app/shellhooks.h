#pragma once
// The calls of the lower levels into the levels above them (the parameter table into the
// change dispatcher, the machine's file set, the widget registry and the view state; the
// script interpreter into the run-time forms). Installed once at start-up, before any other
// thread runs.
void installShellHooks();
