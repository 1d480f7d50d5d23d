# A profile written by a test when it runs, checked as the configure step checks the build's and
# embedded as the program's profile text:
#   cmake -DSOURCE_DIR=<repository> -DPROFILE=<file> -DOUTPUT=<file.cpp> -P embed_profile.cmake
include(${SOURCE_DIR}/cmake/profile.cmake)
include(${SOURCE_DIR}/cmake/embed_text.cmake)
valdoro_check_profile(${PROFILE})
valdoro_embed_text(${PROFILE} service profile_text ${OUTPUT})
