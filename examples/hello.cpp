#include <iostream>

#include <boost/make_shared.hpp>

#include "iqm/Context.hpp"
#include "kxutil/cmddistributor/CmdDistributor.hpp"
#include "kxutil/feval/FEvalCmdRequest.hpp"
#include "kxutil/requests/EvalCmdRequest.hpp"

int main() {
    using namespace cmddistributor;

    iqm::Context context;  // a Lua interpreter on a thread of its own
    auto distributor = CmdDistributor::instance(context.getQcrID());

    auto define = boost::make_shared<EvalCmdRequest>(
        false, DEFAULT_STREAM, nullptr, nullptr, u"function area(w, h) return w * h end", "hello");
    distributor->enqueue(define).get();  // throws the RuntimeException of a command that fails

    auto call = boost::make_shared<FEvalCmdRequest<>>("area", 1, DataArrays{6.0, 7.0});
    boost::future<DataArrays> outputs = distributor->enqueue(call);
    std::cout << outputs.get().at(0).as<double>() << '\n';
}
