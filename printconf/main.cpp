// Program entry of the configuration tool.
#include "printconf.h"

int main(int argc, char** argv) { return QvPrintConfMain(argc, argv); }
