#pragma once

/// How the events of a request become text in its sinks. A sink without a UTF-16 buffer is skipped.

#include "kxutil/io/KXSink.hpp"
#include "kxutil/io/PrintableErrorEvent.hpp"
#include "kxutil/io/StructuredOutput.hpp"
#include "kxutil/io/TextEvents.hpp"

namespace cmddistributor::detail {

void writeTextToSinks(const kxutil::io::TextBase& text, kxutil::io::KXSink& out,
                      kxutil::io::KXSink& err);

void printToSinks(const kxutil::io::PrintableEvent& event, kxutil::io::KXSink& out,
                  kxutil::io::KXSink& err);

/// For structured output that has no callback of its own. Either sink may be null.
void writeFallbackText(const kxutil::io::StructuredOutputEvent& event, kxutil::io::KXSink* out,
                       kxutil::io::KXSink* err);

}  // namespace cmddistributor::detail
