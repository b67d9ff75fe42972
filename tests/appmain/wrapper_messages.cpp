// Records that travel with window messages belong to the receiver only when the message arrives;
// otherwise they are freed for the poster. Generations tell a current message from a stale one.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AppMainSupport.h"
#include "WindowMessages.h"

namespace {

// A record that counts its living copies.
struct Counted {
    static inline std::atomic<int> alive{0};
    _tagGpsInfo gps{};
    Counted() { ++alive; }
    Counted(const Counted& o) : gps(o.gps) { ++alive; }
    ~Counted() { --alive; }
};

class CReceiver : public CWnd {
public:
    std::vector<double> m_longitudes;
    std::vector<int64_t> m_times;

protected:
    afx_msg LRESULT OnGpsInfo(WPARAM wParam, LPARAM lParam)
    {
        std::unique_ptr<Counted> gps = AdoptMessageRecord<Counted>(wParam);
        std::unique_ptr<int64_t> time = AdoptMessageRecord<int64_t>(static_cast<uintptr_t>(lParam));
        const double lon = gps->gps.dLongitude;  // a packed record: read by value
        m_longitudes.push_back(lon);
        m_times.push_back(*time);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReceiver, CWnd)
    ON_MESSAGE(WM_GPSINFO, &CReceiver::OnGpsInfo)
END_MESSAGE_MAP()

Counted Fix(double lon)
{
    Counted c;
    c.gps.bValid = 1;
    c.gps.dLongitude = lon;
    return c;
}

TEST(WrapperMessages, RecordsReachTheHandlerOrAreFreed)
{
    ASSERT_EQ(Counted::alive.load(), 0);
    {
        CReceiver wnd;
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"main", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
        // Delivered from a worker thread: the handler takes them.
        std::thread worker([&] {
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(PostInfoBlock(wnd.m_hWnd, WM_GPSINFO, Fix(116.0 + i), 1000 * i));
        });
        worker.join();
        ASSERT_TRUE(PumpUntil([&] { return wnd.m_longitudes.size() == 3; }));
        EXPECT_EQ(wnd.m_longitudes, (std::vector<double>{116.0, 117.0, 118.0}));
        EXPECT_EQ(wnd.m_times, (std::vector<int64_t>{0, 1000, 2000}));
        EXPECT_EQ(Counted::alive.load(), 0);

        // Posted, then the window goes before the message is handled: freed with the dropped message.
        EXPECT_TRUE(PostInfoBlock(wnd.m_hWnd, WM_GPSINFO, Fix(1.0), 5));
        EXPECT_EQ(Counted::alive.load(), 1);
        const HWND gone = wnd.m_hWnd;
        wnd.DestroyWindow();
        PumpUiEvents();
        EXPECT_EQ(Counted::alive.load(), 0);

        // Posted to a window that is already gone: the post fails and frees both records at once.
        EXPECT_FALSE(PostInfoBlock(gone, WM_GPSINFO, Fix(2.0), 6));
        EXPECT_EQ(Counted::alive.load(), 0);
        EXPECT_FALSE(
            PostMessageRecords(nullptr, WM_GPSINFO, std::make_unique<Counted>(), std::make_unique<int64_t>(1)));
        EXPECT_EQ(Counted::alive.load(), 0);
    }
}

TEST(WrapperMessages, GenerationsTellCurrentFromStale)
{
    CMsgGeneration gen;
    EXPECT_EQ(gen.Current(), 0u);
    const DWORD first = gen.Next();
    EXPECT_NE(first, 0u);
    EXPECT_TRUE(gen.IsCurrent(first));
    const DWORD second = gen.Next();
    EXPECT_FALSE(gen.IsCurrent(first));
    EXPECT_TRUE(gen.IsCurrent(second));
    // A message with no generation (0) is never current.
    EXPECT_FALSE(gen.IsCurrent(0));
}

}  // namespace
