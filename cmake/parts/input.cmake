# Input devices and audio output: keys typed into a real window under Xvfb.
if(VELT_TESTS)
  velt_add_display_test(input_display_keys "InputDisplay.*")
endif()
