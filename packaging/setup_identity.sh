# shellcheck shell=bash
# shellcheck disable=SC2034 # set for the scripts that source this
# What a server team fills in for the Windows setup, in the environment of ./run package:
# VALDORO_SETUP_NAME, the name players see (the shortcuts, "Apps & features", the default folder
# %LOCALAPPDATA%\Programs\NAME), and VALDORO_SETUP_PUBLISHER, shown beside it. Sourced by
# windows_setup.sh and by the setup's tests, which expect what it sets.
setup_name=${VALDORO_SETUP_NAME:-Valdoro}
setup_publisher=${VALDORO_SETUP_PUBLISHER:-Valdoro server team}
