// Entry of qvpagestage (page_stage.h).
#include "page_stage.h"

int main(int nArgc, char** ppszArgv) { return RunPageStage(nArgc, ppszArgv); }
