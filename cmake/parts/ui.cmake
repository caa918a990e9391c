# A whole first run of the test cartridge in a real window under Xvfb, keys
# typed with xdotool, each screen checked from a screenshot.
if(VELT_TESTS)
  velt_add_display_test(ui_first_run "UiFirstRun.*")
endif()
