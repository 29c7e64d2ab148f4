/* Resource and control identifiers, shared by the resource script and the program. */
#pragma once

#define IDD_MAIN        1001
#define IDD_HELP        1002
#define IDD_ABOUT       1003

#define IDI_VELLORAN    8001

/* The build code that the About box and the command line's --version show. */
#define VELLORAN_BUILD  "170414"

/* Main dialog; IDC_HELP would clash with the help cursor of winuser.h. */
#define IDC_TOP         4001
#define IDC_HELPBTN     4002
#define IDC_ABOUT       4003
#define IDC_INPUT       4004
#define IDC_OPEN        4005
#define IDC_SAVEAS      4006
#define IDC_OUTPUT      4007
#define IDC_RUN         4008
#define IDC_PASSWORD    4010
#define IDC_RESET       4037

/* The text of the Help and About dialogs */
#define IDC_TEXT        4001

/* Keypad, row by row, left to right; 4037 (Reset password) lies between rows 2 and 3. */
#define IDC_KEY_A       4011
#define IDC_KEY_B       4012
#define IDC_KEY_C       4013
#define IDC_KEY_D       4014
#define IDC_KEY_E       4015
#define IDC_KEY_F       4016
#define IDC_KEY_G       4017
#define IDC_KEY_H       4018
#define IDC_KEY_I       4019
#define IDC_KEY_J       4020
#define IDC_KEY_K       4021
#define IDC_KEY_L       4022
#define IDC_KEY_M       4023
#define IDC_KEY_N       4024
#define IDC_KEY_O       4025
#define IDC_KEY_P       4026
#define IDC_KEY_Q       4027
#define IDC_KEY_R       4028
#define IDC_KEY_S       4029
#define IDC_KEY_T       4030
#define IDC_KEY_U       4031
#define IDC_KEY_V       4032
#define IDC_KEY_W       4033
#define IDC_KEY_X       4034
#define IDC_KEY_Y       4035
#define IDC_KEY_Z       4036
#define IDC_KEY_1       4038
#define IDC_KEY_2       4039
#define IDC_KEY_3       4040
#define IDC_KEY_4       4041
#define IDC_KEY_5       4042
#define IDC_KEY_6       4043
#define IDC_KEY_7       4044
#define IDC_KEY_8       4045
#define IDC_KEY_9       4046
#define IDC_KEY_0       4047
#define IDC_KEY_AT      4048
#define IDC_KEY_POUND   4049
#define IDC_KEY_DOLLAR  4050
#define IDC_KEY_BLANK   4051
#define IDC_KEY_EQUAL   4052
#define IDC_KEY_LESS    4053
#define IDC_KEY_GREATER 4054
#define IDC_KEY_PLUS    4055
#define IDC_KEY_MINUS   4056
#define IDC_KEY_SMALLX  4057
#define IDC_KEY_SLASH   4058
#define IDC_KEY_PERCENT 4059
#define IDC_KEY_EXCLAM  4060
#define IDC_KEY_QUEST   4061
#define IDC_KEY_LPAREN  4062
#define IDC_KEY_RPAREN  4063
