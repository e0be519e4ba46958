// Whether a job's pages go through the page stage (page_stage.h) on their
// way to pwgfilter, and the command line that puts it there.  Both front
// ends build pwgfilter's command through this, so both apply the settings
// alike.
#pragma once

#include <string>
#include <vector>

// When the job's rc copy at rcPath asks for an image setting away from its
// neutral value or for reverse order, puts the page stage of binDir in
// front of the command argv (pwgfilter's), with the paperinf file, the rc
// copy and the model's function list (qv<model>func beside paperInf).
// With nSheetCopies above 1 the stage is put there to send each sheet that
// many times (uncollated copies on two-sided paper).
// Otherwise, and when the rc copy cannot be read (pwgfilter then says so),
// argv stays as it is: the job is exactly what pwgfilter makes of the pages.
// Safe to call from several threads at once.
void AddPageStage(std::vector<std::string>& argv, const std::string& binDir, const std::string& paperInf,
                  const std::string& rcPath, int nSheetCopies = 1);
