#pragma once

#include "foundation/Export.hpp"

namespace foundation::msg_svc::exchange {

/// While one lives, the replies and events that its thread sends to other processes wait, so that
/// those of many requests leave in one write for each connection: at the end of the batch, or a
/// fraction of a millisecond after the first of them at the latest. So a batch may last as long as
/// its thread likes. Messages never wait, since their senders are usually waiting for the answers.
///
/// A serving thread opens one while requests follow each other without a pause. It belongs to the
/// thread that made it; batches may nest, and the outermost one ends them.
class KXUTIL_EXPORT SendBatch {
public:
    SendBatch() noexcept;
    ~SendBatch();

    SendBatch(const SendBatch&) = delete;
    SendBatch& operator=(const SendBatch&) = delete;
};

}  // namespace foundation::msg_svc::exchange
