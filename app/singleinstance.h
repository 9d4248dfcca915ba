#pragma once
// The single-instance guard of the standalone and container modes: a shared-memory segment
// exists while an instance runs (each instance keeps it attached for its whole life).
#include <QString>

// True when a live process holds the segment named `key`. A segment that no live process
// holds any more (left behind by a crashed instance) does not count: it is removed.
bool otherInstanceRunning(const QString &key);

// Shows the "already running" warning and returns false when another instance runs.
bool guardSingleInstance(const QString &key);
