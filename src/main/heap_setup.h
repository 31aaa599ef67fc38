#pragma once
// Process-wide heap tuning, done once at start-up before anything is allocated in earnest.

namespace velk {

// Lets the heap grow in one large step backed by transparent huge pages. Building a document
// tree touches tens of megabytes of fresh memory; with 4 KB pages the page faults cost more
// than the parsing itself. Harmless where huge pages are unavailable.
void prepare_heap();

}  // namespace velk
