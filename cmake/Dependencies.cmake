# What our public headers use, and so what the installed package must find again.
set(KXUTIL_PUBLIC_BOOST_COMPONENTS chrono serialization thread)

find_package(Boost 1.81 CONFIG REQUIRED
    COMPONENTS ${KXUTIL_PUBLIC_BOOST_COMPONENTS} json log stacktrace_basic)
find_package(ICU REQUIRED COMPONENTS uc)
find_package(TBB CONFIG REQUIRED)
find_package(Threads REQUIRED)
