// Cancel requests: the spooler cancels a job by sending SIGTERM to the
// filter.  The handler only records the request; the job's supervisor
// (pipeline/child_supervisor.h), whose wait the signal interrupts, asks
// for it through the job context and forwards the signal to the programs.
#pragma once

#include <string>

// Installs the SIGTERM handler (without SA_RESTART, so that a blocking read
// returns).  False with error set.
bool InstallCancelHandler(std::string& error);

// True once SIGTERM has arrived.
bool IsCancelRequested();
