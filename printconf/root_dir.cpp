// Settings fixed when the tool is built: the root directory of the
// installed models and how long a run waits for the rc file's lock.
//
// The production build uses the default "/opt/quavero" and 10 seconds; the
// black-box tests build the same tool with a relative root, so that every
// file it reads or writes lies below the working directory a test gives
// it, and one build with a short wait to test the timeout.
#include "printconf.h"

#ifndef QV_ROOT_DIR
#error "QV_ROOT_DIR must name the root directory of the installed models"
#endif

// The longest model path, "<root>/<model>/bin/inf/qv<model>func" with a
// model name of 31 characters, must fit the path limit.
static_assert(sizeof(QV_ROOT_DIR) - 1 + sizeof("//bin/inf/qvfunc") - 1 + 2 * 31 <= kMaxPathLength,
              "QV_ROOT_DIR is too long for the model paths");

const char* const kQvRootDir = QV_ROOT_DIR;

#ifndef QV_RC_LOCK_TIMEOUT_MS
#define QV_RC_LOCK_TIMEOUT_MS 10000
#endif
static_assert(QV_RC_LOCK_TIMEOUT_MS > 0, "QV_RC_LOCK_TIMEOUT_MS must be positive");

const int kRcLockTimeoutMs = QV_RC_LOCK_TIMEOUT_MS;
