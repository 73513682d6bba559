#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/smart_ptr/make_shared.hpp>

#include "foundation/core/io/Streams.hpp"
#include "kxutil/events/EventMgr.hpp"
#include "kxutil/io/ActiveCmdWinSinkBufferProxy.hpp"
#include "support/RecordingSink.hpp"

namespace kxutil::io {

using Texts = std::vector<std::u16string>;

inline std::streamsize write(foundation::core::io::ustreambuf& buffer, std::u16string_view text) {
    return buffer.sputn(text.data(), std::ssize(text));
}

inline std::streamsize write(const KXSink& sink, std::u16string_view text) {
    return write(*sink.getUnicodeOutStreamBuffer(), text);
}

/// Records the process's diary and log for its lifetime.
struct RecordedTranscripts {
    RecordedTranscripts() {
        SetDiaryStreamPtr(boost::make_shared<foundation::core::io::uostream>(&diary));
        SetLogStreamPtr(boost::make_shared<foundation::core::io::uostream>(&log));
    }
    ~RecordedTranscripts() {
        SetDiaryStreamPtr(nullptr);
        SetLogStreamPtr(nullptr);
    }

    support::RecordingBuffer diary;
    support::RecordingBuffer log;
};

/// Records the text events of one class on the session's manager. One publisher at a time.
template <class Event>
struct Subscriber {
    Texts texts;
    std::vector<StreamTypeEnum> streams;
    std::vector<foundation::msg_svc::exchange::IDType> requestIds;

    std::unique_ptr<foundation::msg_svc::eventmgr::Connection> connection =
        eventmgr::createLocalEventMgr()->subscribe<Event>([this](const Event& event) {
            texts.push_back(event.getText());
            streams.push_back(event.getStreamType());
            requestIds.push_back(event.getRequestId());
        });
};

}  // namespace kxutil::io
