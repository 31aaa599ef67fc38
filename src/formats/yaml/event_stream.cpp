#include "formats/yaml/event_stream.h"

#include <exception>

namespace velk::yaml {

YamlEventStream::YamlEventStream(std::string_view text, YamlScanner scanner, const Selection* selection) {
    if (scanner == YamlScanner::Fastest) {
        block_.emplace(text, selection);
    } else {
        libyaml_.emplace(text);
    }
}

YamlEventStream::YamlEventStream(TextFeed& feed, YamlScanner scanner, const Selection* selection) {
    if (scanner == YamlScanner::Fastest) {
        block_.emplace(feed, selection);
    } else {
        libyaml_.emplace(feed);
    }
}

bool YamlEventStream::next_batch() {
    // A batch that ended the parse gives nothing more; its exception is thrown once its events
    // have been read. Before the first fill the batch is empty and wants more.
    if (batch_.end != YamlEventBatch::End::More) {
        if (batch_.end == YamlEventBatch::End::Exception) std::rethrow_exception(batch_.exception);
        return false;
    }
    position_ = 0;
    if (block_) {
        block_->fill(batch_, kBatchEvents);
    } else {
        libyaml_->fill(batch_, kBatchEvents);
    }
    return position_ < batch_.events.size() || next_batch();
}

}  // namespace velk::yaml
