// Process entry; everything else lives in the velk_core library.
#include "main/entry.h"
#include "main/heap_setup.h"

int main(int argc, char** argv) {
    velk::prepare_heap();
    return velk::run_entry(argc, argv);
}
