/*
 * Tests messages and replies between two real processes: order, failures, large payloads, blocked
 * deliveries, and peers that are killed, replaced or stopped. Each fixture test gets a peer of its
 * own under a private name, and the teardown expects a clean exit unless the test has already
 * stopped or killed it. Many tests keep a `Hold` pending as a bystander, to show that trouble
 * elsewhere leaves it alone. Others bypass the exchange and speak to its socket with handmade
 * bytes, or listen in the peer's place, to see how it treats an end that breaks the protocol.
 */
#include <linux/sockios.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <system_error>
#include <vector>

#include "system/exchange/PeerTest.hpp"
#include "transport/Socket.hpp"
#include "transport/Wire.hpp"

namespace probe {
namespace {

namespace fs = std::filesystem;
using namespace foundation::msg_svc::transport;
using support::await;
using support::ChildProcess;
using support::privateExchanges;
using testing::HasSubstr;
using Flaw = Cargo::Flaw;
using RemoteExchange = PeerTest;

// Copies the header as it lies in memory, so a test can claim any length or kind without sending
// the frame behind it.
std::string headerBytes(const FrameHeader& header) {
    return {reinterpret_cast<const char*>(&header), sizeof header};
}

void sendRaw(const Socket& socket, std::string_view bytes) {
    // `trySend` takes two parts and shortens them, so both have to be variables. There is one
    // attempt, which suits the short texts sent here.
    std::string_view nothing;
    socket.trySend(nothing, bytes);
}

/// What the other end says until it closes the connection.
std::string receiveToEnd(const Socket& socket) {
    std::string received;
    std::array<char, 256> bytes{};
    // Gives up when nothing comes within the deadline, and the function then throws. A count of
    // zero is the end of the stream, the one way to return normally.
    while (socket.waitToReceive(support::kDeadline)) {
        const std::size_t count = socket.tryReceive(bytes).value();
        if (count == 0) {
            return received;
        }
        received.append(bytes.data(), count);
    }
    throw std::runtime_error("the connection stayed open");
}

/// A connection of the test's own, which tells how much of what it sent the other end has not
/// taken.
class RawConnection {
public:
    explicit RawConnection(const std::string& path)
        : descriptor_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket") {
        sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
        // The address starts out zeroed and the last byte is left alone, so the path stays
        // terminated.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::connect(descriptor_.get(), reinterpret_cast<const sockaddr*>(&address),
                      sizeof address) != 0) {
            throw std::system_error(errno, std::generic_category(), "connect");
        }
    }

    void send(std::string_view bytes) const {
        // `MSG_NOSIGNAL` turns a closed connection into a failed assertion instead of a SIGPIPE
        // that would end the test program.
        ASSERT_EQ(::send(descriptor_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

    // Zero once the other end has read everything sent so far.
    std::size_t untaken() const {
        int count = 0;
        ::ioctl(descriptor_.get(), SIOCOUTQ, &count);
        return static_cast<std::size_t>(count);
    }

private:
    FileDescriptor descriptor_;
};

std::int64_t residentBytesOf(pid_t process) {
    std::int64_t size = 0;
    std::int64_t resident = 0;
    // The first two numbers in `statm` are the total and the resident size in pages. With pages of
    // 4096 bytes, 2000 resident ones make 8,192,000 bytes.
    std::ifstream("/proc/" + std::to_string(process) + "/statm") >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

std::ptrdiff_t entriesIn(const fs::path& directory) {
    // For `/proc/self/fd` the iterator's own descriptor is counted too. It is there in each
    // measurement, so comparisons still hold.
    return std::distance(fs::directory_iterator(directory), {});
}

TEST_F(RemoteExchange, RepliesComeBackAtOnceOrLater) {
    EXPECT_EQ(ask(Action::Echo, {1, "one"}).text, "one");
    EXPECT_EQ(ask(Action::TellSender).text, ExchangeApi::instance()->getExchangeName());
    // Compares pointers: a default reply from the peer has to come out as this process's own
    // default object.
    EXPECT_EQ(await(send(unordered_, Action::SayNothing)), Reply::defaultReply());

    auto held = send(ordered_, Action::Hold);
    // Goes to the same queue and is answered first, so an open reply does not stop later
    // deliveries.
    ask(Action::Echo);
    EXPECT_FALSE(held.is_ready());
    ExchangeApi::instance()->submit(boost::make_shared<Probe>(Action::AnswerHeld, Cargo{42}),
                                    ordered_, 0);
    EXPECT_EQ(cargoOf(std::move(held)).number, 42);
}

TEST_F(RemoteExchange, EachFailureSaysWhyAndTouchesNoOtherMessage) {
    struct Case {
        Action action;
        Cargo cargo;
        const char* says;
    };
    // `EchoWithFlaw` takes its flaw as a number, which lets the request arrive intact and only the
    // reply fail.
    const auto replyThatIs = [](Flaw flaw) { return static_cast<std::int64_t>(flaw); };
    // Stays open through all the failures and has to be answered at the end.
    auto bystander = send(ordered_, Action::Hold);
    // A large payload is already on its way when its flaw shows.
    for (const std::string& text : {std::string("small"), largeText(1 << 20)}) {
        for (const auto& [action, cargo, says] : std::vector<Case>{
                 {Action::Throw, {0, "out of luck"}, "out of luck"},
                 {Action::Drop, {}, "unanswered"},
                 {Action::Echo, {0, text, Flaw::Unwritable}, "cannot write a probe::Probe: a flaw"},
                 {Action::Echo, {0, text, Flaw::Unreadable}, "cannot read the message: a flaw"},
                 {Action::EchoWithFlaw, {replyThatIs(Flaw::Unwritable), text}, "write the reply"},
                 {Action::EchoWithFlaw, {replyThatIs(Flaw::Unreadable), text}, "read the reply"},
             }) {
            EXPECT_THAT(failureOf(send(ordered_, action, cargo)), HasSubstr(says));
        }
    }
    EXPECT_THAT(failureOf(send({name_, "Nobody"}, Action::Echo)), HasSubstr("no service 'Nobody'"));
    ask(Action::AnswerHeld, {7});
    EXPECT_EQ(cargoOf(std::move(bystander)).number, 7);
}

TEST_F(RemoteExchange, NothingOvertakesANoqueueMessage) {
    constexpr std::int64_t kSlowMilliseconds = 30;
    std::vector<boost::future<ReplyPtr>> counts;
    for (int i = 0; i < 3000; ++i) {
        // Messages 0, 1000 and 2000 carry 1 MiB and sleep 30 ms, which gives the small ones behind
        // them every chance to overtake.
        const bool slow = i % 1000 == 0;
        counts.push_back(send(ordered_, Action::Count,
                              {slow ? kSlowMilliseconds : 0, slow ? largeText(1 << 20) : ""}));
    }
    counts.push_back(send(ordered_, Action::Count, {kSlowMilliseconds}));
    // Though unordered, it was sent after a slow ordered message and must get 3001, the number
    // after that one's 3000.
    counts.push_back(send(unordered_, Action::Count));
    for (std::int64_t expected = 0; auto& count : counts) {
        ASSERT_EQ(cargoOf(std::move(count)).number, expected++);
    }
}

TEST_F(RemoteExchange, BlockedDeliveriesHoldUpNoOther) {
    // All 20 deliveries wait for the one `Unblock`, so it has to get through while they occupy
    // their threads.
    std::vector<boost::future<ReplyPtr>> blocked(20);
    std::ranges::generate(blocked, [&] { return send(unordered_, Action::Block); });
    ask(Action::Unblock);
    for (auto& future : blocked) {
        await(future);
    }
}

TEST_F(RemoteExchange, ContinuationMayWaitForAnotherReply) {
    support::Latch done(2);
    const auto askAgain = [&](const ReplyPtr&) {
        // Waits inside a reply callback. Were the reply it waits for handled by the same thread,
        // it would never come; two callbacks at once make that harder to avoid.
        EXPECT_EQ(ask(Action::Echo, {5}).number, 5);
        done.countDown();
    };
    for (int i = 0; i < 2; ++i) {
        ExchangeApi::instance()->submit(boost::make_shared<Probe>(), ordered_, 0, {askAgain, {}});
    }
    done.wait();
}

TEST_F(RemoteExchange, LargeMessagesCrossInBothDirectionsAtOnce) {
    const std::string text = largeText();
    // The text crosses four times: to the peer, back here for the echo, to the peer again, and
    // home in the answer. With 9 MiB in three conversations at once, an end that stopped reading
    // while it wrote would bring both to a halt.
    const auto callBack = [&] { return ask(Action::CallBack, {0, text}).text == text; };
    auto first = std::async(std::launch::async, callBack);
    auto second = std::async(std::launch::async, callBack);
    EXPECT_TRUE(callBack());
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
}

TEST_F(RemoteExchange, SubmitReturnsThoughThePeerReadsNothing) {
    const std::string text = largeText();
    // The stopped peer empties no socket, so a submit that waited for the 9 MiB to leave would
    // never get to the SIGCONT.
    peer_->signal(SIGSTOP);
    auto large = send(ordered_, Action::Echo, {0, text});
    auto small = send(ordered_, Action::Echo, {1});
    peer_->signal(SIGCONT);
    // Comparing inside `EXPECT_TRUE` keeps a failure from printing both large texts.
    EXPECT_TRUE(cargoOf(std::move(large)).text == text);
    EXPECT_EQ(cargoOf(std::move(small)).number, 1);
}

TEST_F(RemoteExchange, KilledPeerFailsWhatIsPendingAndItsSuccessorIsReached) {
    // Sets up the connection first, so the messages below are lost with it and not refused for
    // want of a peer.
    ask(Action::Echo);
    // Keeps the peer from taking in the messages before it is killed.
    peer_->signal(SIGSTOP);
    std::vector<boost::future<ReplyPtr>> pending(100);
    std::ranges::generate(pending, [&] {
        return send(ordered_, Action::Hold, {0, largeText(10'000)});
    });
    peer_.reset();
    for (auto& future : pending) {
        EXPECT_THAT(failureOf(std::move(future)), HasSubstr("connection was lost"));
    }
    EXPECT_THAT(failureOf(send(ordered_, Action::Echo)), HasSubstr("cannot be reached"));

    // A killed process leaves its socket file behind, and its successor has to start in spite of
    // it.
    ASSERT_TRUE(exists(privateExchanges.socketOf(name_)));
    startPeer();
    EXPECT_EQ(ask(Action::Echo, {3}).number, 3);
}

TEST_F(RemoteExchange, NameIsHeldUntilExit) {
    ChildProcess rival({PEER_PROGRAM, name_});
    EXPECT_THAT(rival.readLine(), HasSubstr("another process holds that name"));
    EXPECT_EQ(rival.wait(), 1);
    // The failed rival must not have disturbed the process that holds the name.
    ask(Action::Echo);

    stopPeer();
    // An orderly exit removes the file, unlike a kill.
    EXPECT_FALSE(exists(privateExchanges.socketOf(name_)));
}

TEST_F(RemoteExchange, ChildrenInheritNoSocket) {
    // Makes connections in both directions, so there are sockets that a child could inherit.
    ask(Action::CallBack);
    ChildProcess child({"/bin/ls", "-l", "/proc/self/fd/"});
    const std::string listing = child.readAll();
    EXPECT_THAT(listing, HasSubstr("pipe:"));
    // Looks at descriptors from 3 up; the standard three are left out. The check for a pipe above
    // shows that the listing has content.
    EXPECT_THAT(listing, testing::Not(testing::ContainsRegex(" ([3-9]|[1-9][0-9]+) -> socket:")));
}

TEST_F(RemoteExchange, ThreadsAndSocketsGoWithThePeer) {
    const auto converse = [&] {
        const auto manager = createRemoteEventMgr(name_, kManager, SessionEmId);
        const auto connection = manager->subscribe<Tick>([] {});
        ask(Action::CallBack, {0, largeText(1 << 20)});
        killPeer();
    };
    // Creates the exchange before counting, so that what it keeps for good is part of the
    // baseline.
    ExchangeApi::instance();
    const auto threads = entriesIn("/proc/self/task");
    const auto descriptors = entriesIn("/proc/self/fd");
    // Two lives of the peer, each with a subscription and calls both ways, and nothing of either
    // may remain.
    converse();
    startPeer();
    converse();
    // Polled, because threads and sockets may take a moment to go after the loss is noticed.
    EXPECT_TRUE(support::eventually([&] {
        return entriesIn("/proc/self/task") <= threads && entriesIn("/proc/self/fd") <= descriptors;
    }));
}

TEST_F(RemoteExchange, NonsenseClosesThatConnectionAlone) {
    const std::string greeting = Greeting{Purpose::Messages, "raw"}.encode();
    auto bystander = send(ordered_, Action::Hold);
    // In turn: no greeting at all, a greeting whose name contains a path, a frame that claims 2^60
    // bytes, and a reply on a connection opened for messages.
    for (const std::string& nonsense : {
             std::string("GET / HTTP/1.0\r\n\r\n"),
             Greeting{Purpose::Messages, "../raw"}.encode(),
             greeting + headerBytes({.length = 1ULL << 60, .kind = FrameKind::Message}),
             greeting + headerBytes({.kind = FrameKind::Reply}),
         }) {
        const Socket socket = Socket::connect(privateExchanges.socketOf(name_));
        sendRaw(socket, nonsense);
        // The peer may have sent its own greeting before it closed, but nothing beyond that.
        EXPECT_LE(receiveToEnd(socket).size(), Greeting::kSize);
    }
    ask(Action::AnswerHeld);
    await(bystander);
}

TEST_F(RemoteExchange, FramesThatAreOnlyClaimedCostLittle) {
    constexpr std::int64_t kClaimants = 64;
    constexpr std::int64_t kCostOfAClaim = std::int64_t{64} << 10;  // at most
    // Lets the peer handle a large message before the first measurement, so that memory it keeps
    // from such work is already counted.
    ask(Action::Echo, {0, largeText(1 << 20)});
    const std::int64_t undamaged = residentBytesOf(peer_->pid());

    std::vector<std::unique_ptr<RawConnection>> claimants;
    const auto sendToAll = [&](const std::string& bytes) {
        // Sends to all before waiting for any, and measures once the peer has read everything, so
        // that no claim is still in a socket.
        for (const auto& claimant : claimants) {
            claimant->send(bytes);
        }
        for (const auto& claimant : claimants) {
            EXPECT_TRUE(support::eventually([&] { return claimant->untaken() == 0; }));
        }
        return residentBytesOf(peer_->pid());
    };
    for (int i = 0; i < kClaimants; ++i) {
        claimants.push_back(std::make_unique<RawConnection>(privateExchanges.socketOf(name_)));
    }
    // The connections cost what they cost. Then each claims the longest frame, and sends one byte.
    const std::int64_t connected = sendToAll(Greeting{Purpose::Messages, "raw"}.encode());
    // Compared with the measurement before it, this isolates the cost of the claims from that of
    // the connections.
    const std::int64_t claimed = sendToAll(
        headerBytes({.length = FrameHeader::kMaxLength, .kind = FrameKind::Message}) + 'x');
    // 64 claims of at most 64 KiB each allow 4 MiB of growth, however long the frames say they
    // are.
    EXPECT_LT(claimed - connected, kClaimants * kCostOfAClaim);
    EXPECT_LT(claimed - connected, undamaged);
    EXPECT_EQ(ask(Action::Echo, {3}).number, 3);
}

TEST_F(RemoteExchange, ListenerThatIsNoExchangeFailsTheMessage) {
    stopPeer();
    // Takes over the path that the stopped peer has given up, so the exchange connects to this
    // test instead.
    const Socket listener = Socket::listen(privateExchanges.socketOf(name_));
    auto future = send(ordered_, Action::Echo);
    const Socket impostor = listener.accept().value();
    sendRaw(impostor, "220 welcome\r\n");
    EXPECT_THAT(failureOf(std::move(future)), HasSubstr("greeting"));
}

/// Runs `make` on a thread that sockets take for another user's, but that can still enter the
/// socket directory. The raw system call changes that thread alone.
template <class Function>
Socket asAnotherUser(Function make) {
    return std::async(std::launch::async,
                      [&] {
                          constexpr uid_t kNobody = 65534;
                          // Changes the effective user and leaves the real and saved ones. The
                          // file system user follows the effective one, so it is set back to root
                          // afterwards to keep access to the directory. The thread ends with the
                          // call, and its identity with it.
                          EXPECT_EQ(::syscall(SYS_setresuid, -1, kNobody, -1), 0);
                          ::setfsuid(0);
                          return make();
                      })
        .get();
}

TEST_F(RemoteExchange, BothEndsRefuseAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can act as another user";
    }
    const std::string path = privateExchanges.socketOf(name_);
    const Socket caller = asAnotherUser([&] { return Socket::connect(path); });
    sendRaw(caller, Greeting{Purpose::Messages, "stranger"}.encode());
    // The stranger gets not even a greeting.
    EXPECT_EQ(receiveToEnd(caller), "");
    // Frees the path for the listener below.
    stopPeer();

    const Socket listener = asAnotherUser([&] { return Socket::listen(path); });
    EXPECT_THAT(failureOf(send(ordered_, Action::Echo)), HasSubstr("another user"));
    // The refusal works the other way too: the exchange hangs up without having sent a byte.
    EXPECT_EQ(receiveToEnd(listener.accept().value()), "");
}

TEST(SocketDirectory, OneThatOthersCanEnterOrRedirectIsRefused) {
    const support::TemporaryDirectory open;
    create_directory(open.path() / "kxutil");
    // The owner may do everything and others may only pass through, mode 0701, which is already
    // enough for a refusal.
    permissions(open.path() / "kxutil", fs::perms::owner_all | fs::perms::others_exec);
    const support::TemporaryDirectory linked;
    // Here `kxutil` is a link, which leads back to the directory that contains it.
    create_directory_symlink(linked.path(), linked.path() / "kxutil");

    for (const fs::path& runtime : {open.path(), linked.path()}) {
        ChildProcess peer({PEER_PROGRAM, "peer"}, {"XDG_RUNTIME_DIR=" + runtime.string()});
        EXPECT_THAT(peer.readLine(), HasSubstr("the socket directory " + runtime.string()));
        EXPECT_EQ(peer.wait(), 1);
    }
}

TEST_F(RemoteExchange, ServiceEndsBeforeStaticObjectsWithMessagesInFlight) {
    ChildProcess busy({PEER_PROGRAM, privateExchanges.newName(), "busy", name_});
    ASSERT_EQ(busy.readLine(), "ready");
    busy.closeInput();
    // The order matters: pending messages fail, then the shutdown is seen, and what is submitted
    // after that is refused.
    EXPECT_EQ(busy.readAll(), "failed\nshutdown\nrefused\n");
    EXPECT_EQ(busy.wait(), 0);
    ask(Action::AnswerHeld);  // to a sender that is gone
}

TEST_F(RemoteExchange, StuckDeliveryDoesNotPreventTheExit) {
    auto blocked = send(unordered_, Action::Block);
    // A round trip after the `Block` was sent, so the peer is at work when it is told to stop.
    ask(Action::Echo);
    // Expects exit code 0 although nothing ever unblocks the delivery; its sender then gets a
    // failure.
    stopPeer();
    failureOf(std::move(blocked));
}

}  // namespace
}  // namespace probe
