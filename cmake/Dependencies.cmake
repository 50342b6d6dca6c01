# Every library from outside the project, found once for all targets. A target links the
# imported targets named here and never looks a library up itself.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets OpenGL Bluetooth DBus Network Test)
# The renderer draws with GL 3.3 core; its tests and benchmark use a surfaceless EGL context.
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(QCoro6 REQUIRED COMPONENTS Core)
find_package(Threads REQUIRED)

# The V4L2 capture layer: discovery (libudev), MJPG decoding (libturbojpeg) and the pixel
# conversions (libyuv, libswscale with libavutil). The tests and benchmarks that make
# JPEG pictures link libturbojpeg too.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VIDMIRA_UDEV REQUIRED IMPORTED_TARGET GLOBAL libudev)
pkg_check_modules(VIDMIRA_TURBOJPEG REQUIRED IMPORTED_TARGET GLOBAL libturbojpeg)
pkg_check_modules(VIDMIRA_SWSCALE REQUIRED IMPORTED_TARGET GLOBAL libswscale libavutil)
find_library(VIDMIRA_YUV_LIBRARY NAMES yuv REQUIRED)
# PNG writing (frames for automation clients): zlib's deflate, driven band by band.
find_package(ZLIB REQUIRED)
# Recording (FFmpeg: H.264 and AAC in QuickTime movies) and the sound inputs with their
# pass-through (libpulse; the tests' sound server is driven through libpulse-simple too).
pkg_check_modules(VIDMIRA_FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libavutil libswscale)
pkg_check_modules(VIDMIRA_PULSE REQUIRED IMPORTED_TARGET GLOBAL libpulse)
pkg_check_modules(VIDMIRA_PULSE_SIMPLE REQUIRED IMPORTED_TARGET GLOBAL libpulse-simple)
# Text recognition. The engine runs its steps on OpenMP threads, whose number the recogniser
# sets itself, so it links the OpenMP runtime too.
pkg_check_modules(VIDMIRA_TESSERACT REQUIRED IMPORTED_TARGET GLOBAL tesseract)
find_package(OpenMP REQUIRED COMPONENTS CXX)
# The X11 window hints Qt does not offer, and the black-box tests' look at the window.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET GLOBAL xcb)
# Raw relative pointer motion while the pointer is captured (XInput2 on its own X connection).
pkg_check_modules(XI REQUIRED IMPORTED_TARGET GLOBAL xi x11)
add_library(Vidmira::yuv UNKNOWN IMPORTED GLOBAL)
set_target_properties(Vidmira::yuv PROPERTIES IMPORTED_LOCATION "${VIDMIRA_YUV_LIBRARY}")

if(VIDMIRA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # The black-box tests read the cursor the X server shows (XFixes).
  pkg_check_modules(XFIXES REQUIRED IMPORTED_TARGET GLOBAL xfixes x11)
  # The official MCP client of the end-to-end test runs on node.
  find_program(NODE_EXECUTABLE node REQUIRED)
endif()
if(VIDMIRA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  # libjpeg-turbo's own benchmark, the reference the conversion benchmark measures against.
  find_program(VIDMIRA_TJBENCH tjbench)
  # The display bench counts what reaches the window with X Damage (scripts/bench-packages.txt).
  pkg_check_modules(VIDMIRA_XCB_DAMAGE IMPORTED_TARGET GLOBAL xcb-damage)
  # libpng, the writer a program would use instead, beside which frame capture is measured.
  pkg_check_modules(VIDMIRA_PNG REQUIRED IMPORTED_TARGET GLOBAL libpng)
endif()
