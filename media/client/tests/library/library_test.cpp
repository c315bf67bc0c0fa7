// The built shared library as a host loads it: "client.dll" from the program's folder, every export
// found by name, and a stream opened through the loaded entry points against the dialect stub.
// Nothing of the client is linked into this program, so each call goes into libclient.so.
#include "media/client/StreamClient.h"

#include "platform/win32/process.h"
#include "stub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The entry points by name, in the order of the library's export table.
std::vector<std::string> ExportNames() {
    std::vector<std::string> names = {"InitStreamClientLib", "FiniStreamClientLib"};
#define STREAM_CLIENT_NAME(result, name, params, args)                                                       \
    names.push_back("StreamClient_" #name);                                                                  \
    names.push_back("VYKS_" #name);
    STREAM_CLIENT_EXPORTS(STREAM_CLIENT_NAME)
#undef STREAM_CLIENT_NAME
    return names;
}

struct Heard {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<LONG> connects; // param1 of each STREAM_MSG_CONNECT
    std::vector<std::vector<BYTE>> headers;
};
Heard* g_heard = nullptr;

void CALLBACK OnMessage(LONG, LONG code, LONG param1, LONG) {
    std::lock_guard<std::mutex> g(g_heard->lock);
    if (code == STREAM_MSG_CONNECT)
        g_heard->connects.push_back(param1);
    g_heard->cv.notify_all();
}

void CALLBACK OnData(LONG, DWORD, LONG kind, BYTE* data, LONG length) {
    std::lock_guard<std::mutex> g(g_heard->lock);
    if (kind == STREAM_DATA_HEADER)
        g_heard->headers.emplace_back(data, data + length);
    g_heard->cv.notify_all();
}

class ClientLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        library = LoadLibrary(CLIENT_LIBRARY_DLL);
        ASSERT_NE(library, nullptr) << CLIENT_LIBRARY_DLL << " does not load (an unresolved symbol?)";
    }
    void TearDown() override {
        if (library)
            EXPECT_TRUE(FreeLibrary(library));
    }
    template <typename F> F Entry(const std::string& name) {
        return reinterpret_cast<F>(GetProcAddress(library, name.c_str()));
    }

    HMODULE library = nullptr;
};

TEST_F(ClientLibrary, ExportsEveryEntryPointByName) {
    for (const std::string& name : ExportNames())
        EXPECT_NE(GetProcAddress(library, name.c_str()), nullptr) << name;
}

// The loaded entry points run a stream's opening: the stub's header reaches the caller through the
// export and through its twin.
TEST_F(ClientLibrary, OpensAStreamThroughTheLoadedEntryPoints) {
    using Init = LONG (*)();
    using Create = LONG (*)(IStreamSink*, HWND, StreamDataCallBack, StreamMsgCallBack, BOOL);
    using Open = LONG (*)(LONG, const char*, DWORD);
    using Header = LONG (*)(LONG, BYTE*, LONG);
    using Close = LONG (*)(LONG);
    const auto init = Entry<Init>("InitStreamClientLib");
    ASSERT_NE(init, nullptr);
    ASSERT_EQ(init(), 0);
    Heard heard;
    g_heard = &heard;
    DialectStub stub;
    for (const char* prefix : {"StreamClient_", "VYKS_"}) {
        const std::string p = prefix;
        const auto create = Entry<Create>(p + "CreatePlayer");
        const auto open = Entry<Open>(p + "OpenURL");
        const auto header = Entry<Header>(p + "GetHeader");
        const auto destroy = Entry<Close>(p + "Destroy");
        ASSERT_TRUE(create && open && header && destroy) << p;
        const LONG player = create(nullptr, nullptr, OnData, OnMessage, TRUE);
        ASSERT_GE(player, 0) << p;
        ASSERT_EQ(open(player, stub.Url().c_str(), 0), 1) << p;
        {
            std::unique_lock<std::mutex> g(heard.lock);
            ASSERT_TRUE(heard.cv.wait_for(g, std::chrono::seconds(30), [&] {
                return !heard.headers.empty();
            })) << p;
            EXPECT_EQ(heard.headers.back(), stub.header) << p;
            EXPECT_EQ(heard.connects, std::vector<LONG>{1}) << p;
            heard.headers.clear();
            heard.connects.clear();
        }
        BYTE copy[64];
        EXPECT_EQ(header(player, copy, sizeof copy), 40) << p;
        EXPECT_EQ(destroy(player), 0) << p;
        EXPECT_EQ(destroy(player), -1) << p << ": a destroyed player is gone";
    }
    g_heard = nullptr;
    EXPECT_EQ(Entry<Init>("FiniStreamClientLib")(), 0);
}

} // namespace
