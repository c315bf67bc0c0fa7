// A device-SDK client of the station for end-to-end scenes, driven line by line on its standard
// input; it answers each line with one line.
//   login USER PASSWORD   "login ok" or "login refused E" (the SDK's error)
//   table                 reads the IP-channel table: "table ok" or "table refused E"
//   logout                "logout ok"
// usage: session-client ADDRESS PORT
#include "sdk/ombra/ombra_sdk.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: session-client ADDRESS PORT\n");
        return 2;
    }
    const std::string address = argv[1];
    const auto port = static_cast<uint16_t>(std::atoi(argv[2]));
    OMBRA_Init();
    OMBRA_SetConnectTime(3000, 1);
    int32_t login = -1;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command, user, password;
        words >> command >> user >> password;
        if (command == "login") {
            OMBRA_DEVICE_INFO info{};
            login = OMBRA_Login(address.c_str(), port, user.c_str(), password.c_str(), &info);
            if (login >= 0)
                std::printf("login ok\n");
            else
                std::printf("login refused %u\n", OMBRA_GetLastError());
        } else if (command == "table") {
            OMBRA_IPPARACFG table{};
            if (OMBRA_GetIPParaConfig(login, &table))
                std::printf("table ok\n");
            else
                std::printf("table refused %u\n", OMBRA_GetLastError());
        } else if (command == "logout") {
            std::printf("logout %s\n", OMBRA_Logout(login) ? "ok" : "failed");
            login = -1;
        } else {
            std::printf("unknown %s\n", command.c_str());
        }
        std::fflush(stdout);
    }
    OMBRA_Cleanup();
    return 0;
}
