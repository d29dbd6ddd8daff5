# Preview, print base form, export and the inconsistency report layout.
if(EXPEDICAO_GUI)
    add_library(forms_report STATIC
        ${CMAKE_CURRENT_LIST_DIR}/U_ProcessarContabilizacaoInconsistenciaReport.cpp
        ${CMAKE_CURRENT_LIST_DIR}/U_Preview.cpp
        ${CMAKE_CURRENT_LIST_DIR}/C_Print_Form5.cpp
        ${CMAKE_CURRENT_LIST_DIR}/U_RelatorioExportar.cpp)
    set_target_properties(forms_report PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(forms_report PUBLIC report xlsx forms_base controls ui)
    if(TARGET torvadb)
        target_link_libraries(forms_report PUBLIC torvadb)
    endif()
    target_include_directories(forms_report PUBLIC ${PROJECT_SOURCE_DIR})
endif()
