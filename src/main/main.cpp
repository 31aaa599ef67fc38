// Process entry; everything else lives in the velk_core library.
#include "main/entry.h"

int main(int argc, char** argv) { return velk::run_entry(argc, argv); }
