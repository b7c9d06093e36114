// The frame socket on its own: what a sender may put on it, and who may send.
#include "camera-extension/CameraDevice.h"
#include "camera-extension/WaitingCard.h"
#include "platform/devices/FrameWire.h"
#include "platform/devices/LoopbackCamera.h"
#include "platform/devices/PictureFit.h"
#include "support/CameraViewer.h"
#include "support/Pictures.h"

#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vellmore::test {
namespace {

using framewire::Header;
using framewire::Receipt;

class Wire : public testing::Test {
protected:
    Wire()
    {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, m_ends.data()), 0);
        m_receiver.emplace(m_ends[1]);
    }
    ~Wire() override { close(m_ends[0]); }

    // A memfd of `bytes`, with `seals`, whose first pixel is `colour`.
    static int memory(std::size_t bytes, unsigned seals, QRgb colour = 0xff102030)
    {
        const int descriptor = memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        EXPECT_EQ(ftruncate(descriptor, off_t(bytes)), 0);
        if (bytes >= sizeof colour) {
            EXPECT_EQ(pwrite(descriptor, &colour, sizeof colour, 0), ssize_t(sizeof colour));
        }
        if (seals != 0) {
            EXPECT_EQ(fcntl(descriptor, F_ADD_SEALS, seals), 0);
        }
        return descriptor;
    }

    void sendRaw(const void* bytes, std::size_t length, const std::vector<int>& descriptors)
    {
        iovec part{const_cast<void*>(bytes), length};
        std::array<char, CMSG_SPACE(sizeof(int) * 4)> control{};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        if (!descriptors.empty()) {
            message.msg_control = control.data();
            message.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
            cmsghdr* rights = CMSG_FIRSTHDR(&message);
            rights->cmsg_level = SOL_SOCKET;
            rights->cmsg_type = SCM_RIGHTS;
            rights->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
            std::memcpy(CMSG_DATA(rights), descriptors.data(), sizeof(int) * descriptors.size());
        }
        ASSERT_EQ(sendmsg(m_ends[0], &message, 0), ssize_t(length));
        for (const int descriptor : descriptors)
            close(descriptor);
    }

    std::array<int, 2> m_ends{-1, -1};
    std::optional<framewire::Receiver> m_receiver;
};

constexpr unsigned sealed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

TEST_F(Wire, TakesASealedFrameWithoutCopyingItAndGivesItsSlotBack)
{
    const Header header{.width = 64, .height = 32, .stride = 320, .slot = 2, .bytes = 320 * 32, .time = 77};
    sendRaw(&header, sizeof header, {memory(320 * 32, sealed, 0xff405060)});
    framewire::Received received = m_receiver->receive();
    ASSERT_EQ(received.receipt, Receipt::frame) << received.why;
    EXPECT_EQ(received.picture->size, QSize(64, 32));
    EXPECT_EQ(received.picture->stride, 320);
    EXPECT_EQ(received.picture->time, 77);
    EXPECT_EQ(*reinterpret_cast<const QRgb*>(received.picture->pixels), 0xff405060u);
    EXPECT_EQ(m_receiver->receive().receipt, Receipt::nothing);

    // The sender may write into slot 2 again once the picture is let go of, and not before.
    std::array<char, 4> said{};
    EXPECT_EQ(recv(m_ends[0], said.data(), said.size(), MSG_DONTWAIT), -1);
    std::optional<framewire::Picture> kept = received.picture;
    received.picture.reset();
    EXPECT_EQ(recv(m_ends[0], said.data(), said.size(), MSG_DONTWAIT), -1);
    kept.reset();
    ASSERT_EQ(recv(m_ends[0], said.data(), said.size(), MSG_DONTWAIT), 2);
    EXPECT_EQ(said[0], 'r');
    EXPECT_EQ(said[1], 2);
    EXPECT_TRUE(m_receiver->tellWatched(true));
    ASSERT_EQ(recv(m_ends[0], said.data(), said.size(), MSG_DONTWAIT), 2);
    EXPECT_EQ(said[0], 'w');
    EXPECT_EQ(said[1], 1);
}

TEST_F(Wire, RefusesWhatCouldHurtTheReader)
{
    const Header good{.width = 64, .height = 32, .stride = 256, .bytes = 256 * 32};
    const auto with = [&](const std::function<void(Header&)>& change) {
        Header header = good;
        change(header);
        return header;
    };
    struct Case {
        const char* what;
        Header header;
        std::size_t memoryBytes;
        unsigned seals;
        int descriptors;
    };
    const std::vector<Case> cases{
        {"another magic", with([](Header& h) { h.magic = 0x12345678; }), 256 * 32, sealed, 1},
        {"another version", with([](Header& h) { h.version = 9; }), 256 * 32, sealed, 1},
        {"no memory", good, 0, sealed, 0},
        {"two memories", good, 256 * 32, sealed, 2},
        {"a slot beyond the sender's", with([](Header& h) { h.slot = 3; }), 256 * 32, sealed, 1},
        {"no size", with([](Header& h) { h.width = 0; }), 256 * 32, sealed, 1},
        {"a giant size", with([](Header& h) { h.width = 100000; }), 256 * 32, sealed, 1},
        {"a stride shorter than a row", with([](Header& h) { h.stride = 252; }), 256 * 32, sealed, 1},
        {"a stride that splits pixels", with([](Header& h) { h.stride = 258; }), 258 * 32, sealed, 1},
        {"fewer bytes than the rows", with([](Header& h) { h.bytes = 256 * 31; }), 256 * 32, sealed, 1},
        {"a memory shorter than it says", good, 256 * 16, sealed, 1},
        {"a memory longer than it says", good, 256 * 64, sealed, 1},
        {"a memory that may shrink", good, 256 * 32, F_SEAL_GROW | F_SEAL_SEAL, 1},
        {"a memory whose seals may change", good, 256 * 32, F_SEAL_SHRINK | F_SEAL_GROW, 1},
        {"an unsealed memory", good, 256 * 32, 0, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<int> descriptors;
        for (int i = 0; i < test.descriptors; ++i)
            descriptors.push_back(memory(test.memoryBytes, test.seals));
        sendRaw(&test.header, sizeof test.header, descriptors);
        const framewire::Received received = m_receiver->receive();
        EXPECT_EQ(received.receipt, Receipt::refused);
        EXPECT_FALSE(received.why.empty());
    }
    // Garbage, a short header and a long one.
    for (const std::size_t length : {std::size_t(5), sizeof(Header) - 1, sizeof(Header) + 8}) {
        std::vector<char> bytes(length, 'x');
        sendRaw(bytes.data(), bytes.size(), {memory(256 * 32, sealed)});
        EXPECT_EQ(m_receiver->receive().receipt, Receipt::refused) << length;
    }
    // Nothing leaked: every descriptor that came was closed.
    const int next = dup(0);
    EXPECT_LT(next, 16);
    close(next);
}

TEST_F(Wire, KnowsItsPeerByUserAndExecutable)
{
    std::string why;
    EXPECT_EQ(framewire::checkPeer(m_receiver->socket(), "/proc/self/exe", &why), getpid()) << why;
    EXPECT_EQ(framewire::checkPeer(m_receiver->socket(), "/bin/true", &why), 0);
    EXPECT_NE(why.find(QCoreApplication::applicationFilePath().toStdString()), std::string::npos) << why;
    EXPECT_EQ(framewire::checkPeer(m_receiver->socket(), "/no/such/program", &why), 0);
    // A descriptor that is no socket has no peer, and is refused.
    const int file = memfd_create("plain", MFD_CLOEXEC);
    EXPECT_EQ(framewire::checkPeer(file, "/proc/self/exe", &why), 0);
    close(file);
}

TEST(Fit, ScalesToTheLargerSizeThatFitsWithBlackBars)
{
    struct Case {
        QSize picture;
        QSize target;
        QRectF place;
    };
    for (const Case& test :
        {Case{{1280, 720}, {1920, 1080}, {0, 0, 1920, 1080}}, Case{{1920, 1080}, {1080, 1920}, {0, 656.25, 1080, 607.5}},
            Case{{1080, 1920}, {1920, 1080}, {656.25, 0, 607.5, 1080}}}) {
        EXPECT_EQ(fittedRect(test.picture, test.target), test.place);
    }

    const Frame portrait = twoColourFrame(QSize(1080, 1920), 0xffff0000, 0xff0000ff);
    const std::shared_ptr<VideoFrame> landscape = VideoFrame::make(1920, 1080);
    fitPicture(portrait->data(), portrait->stride(), portrait->size(), landscape->data(), landscape->stride(), landscape->size());
    EXPECT_TRUE(shows(landscape, 600, 540, 0xff000000, 0));
    EXPECT_TRUE(shows(landscape, 700, 540, 0xffff0000));
    EXPECT_TRUE(shows(landscape, 1200, 540, 0xff0000ff));
    EXPECT_TRUE(shows(landscape, 1300, 540, 0xff000000, 0));
}

TEST(Loopback, WritesEachFrameAsOneYUYVPicture)
{
    // A pipe stands in for the device, which needs a kernel module that cannot be loaded here.
    std::array<int, 2> pipe{};
    ASSERT_EQ(pipe2(pipe.data(), O_CLOEXEC), 0);
    const QSize size(4, 2);
    LoopbackWriter writer(pipe[1], size);
    // White and black on the first row, red on the second.
    const std::array<QRgb, 8> pixels{
        0xffffffff, 0xffffffff, 0xff000000, 0xff000000, 0xffff0000, 0xffff0000, 0xffff0000, 0xffff0000};
    ASSERT_TRUE(writer.write(reinterpret_cast<const std::uint8_t*>(pixels.data()), 16));
    std::array<std::uint8_t, 17> packed{};
    ASSERT_EQ(read(pipe[0], packed.data(), packed.size()), 16);
    const auto near = [](int found, int expected) { return std::abs(found - expected) <= 2; };
    // Y0 U Y1 V: white, black, then red in BT.601's limited range.
    EXPECT_TRUE(near(packed[0], 235) && near(packed[2], 235) && near(packed[1], 128) && near(packed[3], 128));
    EXPECT_TRUE(near(packed[4], 16) && near(packed[6], 16) && near(packed[5], 128) && near(packed[7], 128));
    EXPECT_TRUE(near(packed[8], 82) && near(packed[9], 90) && near(packed[11], 240)) << int(packed[8]) << ' ' << int(packed[9]);
    close(pipe[0]);
    std::signal(SIGPIPE, SIG_IGN); // as the camera program does
    EXPECT_FALSE(writer.write(reinterpret_cast<const std::uint8_t*>(pixels.data()), 16)); // the reader went
}

TEST(Loopback, FindsTheDeviceByItsCardName)
{
    const QString folder = scratchFolder();
    for (const auto& [device, card] : std::vector<std::pair<QString, QString>>{
             {"video0", "Integrated Camera"}, {"video4", "Vellmore Live Camera"}, {"video2", "OBS Virtual Camera"}}) {
        ASSERT_TRUE(QDir().mkpath(folder + '/' + device));
        QFile name(folder + '/' + device + "/name");
        ASSERT_TRUE(name.open(QIODevice::WriteOnly));
        name.write((card + '\n').toUtf8());
    }
    EXPECT_EQ(findLoopbackDevice("Vellmore Live Camera", folder.toStdString()), "/dev/video4");
    EXPECT_EQ(findLoopbackDevice("OBS Virtual Camera", folder.toStdString()), "/dev/video2");
    EXPECT_EQ(findLoopbackDevice("Vellmore", folder.toStdString()), "");
    EXPECT_EQ(findLoopbackDevice("Vellmore Live Camera", "/no/such/folder"), "");
}

TEST(Pump, ServesAPictureForUnderASecondAndTheNearestRate)
{
    EXPECT_TRUE(camera::isFresh(1000, 1000 + 500'000'000));
    EXPECT_TRUE(camera::isFresh(1000, 1000 + 999'999'999));
    EXPECT_FALSE(camera::isFresh(1000, 1000 + 1'000'000'000));
    EXPECT_FALSE(camera::isFresh(2000, 1000)); // from a clock that went back: far too old
    for (const auto& [asked, served] : std::vector<std::pair<double, int>>{{60, 60}, {46, 60}, {45, 30}, {30, 30}, {24, 30}})
        EXPECT_EQ(camera::servedRate(asked), served) << asked;
}

TEST(Card, SpeaksTheUsersFirstLanguage)
{
    const QString french = "Allume la caméra virtuelle dans Vellmore Live";
    const QString english = "Turn on the virtual camera in Vellmore Live";
    EXPECT_EQ(camera::waitingMessage({"fr_CA.UTF-8", "en_US"}), french);
    EXPECT_EQ(camera::waitingMessage({"en_FR", "fr_FR"}), english);
    EXPECT_EQ(camera::waitingMessage({}), english);

    const QImage card = camera::waitingCard({1920, 1080}, french);
    ASSERT_EQ(card.size(), QSize(1920, 1080));
    EXPECT_EQ(card.pixel(10, 10), qRgb(11, 11, 11));
    // The mark's frame at the left edge of its square, and the title's ink between its baselines.
    EXPECT_GT(qRed(card.pixel(875, 1080 - 518 - 86)), 200);
    bool hasTitle = false;
    for (int x = 700; x < 1220 && !hasTitle; ++x)
        hasTitle = qRed(card.pixel(x, 1080 - 421 - 20)) > 200;
    EXPECT_TRUE(hasTitle);
}

} // namespace
} // namespace vellmore::test
