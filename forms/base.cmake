# The form base classes.
add_library(forms_base STATIC
    ${CMAKE_CURRENT_LIST_DIR}/C_Global_Form5.cpp
    ${CMAKE_CURRENT_LIST_DIR}/C_Form5.cpp
    ${CMAKE_CURRENT_LIST_DIR}/C_Consult_Form5.cpp)
set_target_properties(forms_base PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(forms_base PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(forms_base PUBLIC ui)
