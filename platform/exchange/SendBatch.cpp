#include "foundation/msg_svc/exchange/SendBatch.hpp"

#include "transport/FrameWriter.hpp"

namespace foundation::msg_svc::exchange {

SendBatch::SendBatch() noexcept {
    transport::FrameWriter::beginHoldingOnThisThread();
}

SendBatch::~SendBatch() {
    transport::FrameWriter::endHoldingOnThisThread();
}

}  // namespace foundation::msg_svc::exchange
