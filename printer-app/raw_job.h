// Printing a job that is already in the printer's language (the driver's
// own format, application/vnd.qvdriver-pjl): its bytes go to the printer as
// they are, once for each copy, in the job's turn on the printer.
#pragma once

#include <pappl/pappl.h>

// Print-file callback of the driver (pappl_pr_driver_data_t.printfile_cb),
// which PAPPL calls for a job in the driver's own format.  False (the job
// is aborted) with the reason as the job's message.
bool PrintRawFile(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
