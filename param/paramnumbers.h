#pragma once
// Parameter numbers and fixed item indexes that more than one file uses: their one home.
// Parameters are k<Name>Param, fixed items of a parameter k<Name>Item.

constexpr int kVersionParam = 0;             // description: the program version
constexpr int kToStringTextParam = 199;      // its title holds the text of "toString"

// The machine interpreter's block, #300 to #362.
constexpr int kCoordinatesParam = 300;       // machine and derived coordinates, pause position, joints
// Work-offset records: #301 the G92 shift, #302 to #307 G54 to G59; six values X..C each.
constexpr int kWorkOffsetFirstParam = 301;
constexpr int kWorkOffsetCount = 7;
constexpr int kG54OffsetParam = kWorkOffsetFirstParam + 1;
constexpr int kFixedShiftParam = 308;        // items 0-5 axis centre, 6-11 tool coordinates
constexpr int kToolCoordinateFirstItem = 6;  // #308 items 6-11: tool coordinates (tool offsets)
constexpr int kLocalShiftParam = 309;        // the G52 shift, items 0-5
// The tool table, item k for tool k + 1.
constexpr int kToolLengthParam = 310;        // per tool; its item count is the tool count
constexpr int kToolLengthWearParam = 311;
constexpr int kToolDiameterParam = 312;
constexpr int kToolDiameterWearParam = 313;
constexpr int kHomedParam = 314;             // items 0-5 homed flags, 6-11 clear requests
constexpr int kHomedClearFirstItem = 6;      // #314 items 6-11: clear requests, the home targets
constexpr int kReferencePointFirstParam = 315; // #315 to #318, six values each
constexpr int kAxisDirectionParam = 320;     // items 0-5 initial direction
constexpr int kAxisBacklashParam = 321;      // items 0-5 on, 6-11 amount
constexpr int kAxisSoftLimitParam = 322;     // items 0-5 on, 6-11 lower, 12-17 upper
constexpr int kSoftLimitLowerFirstItem = 6;
constexpr int kSoftLimitUpperFirstItem = 12;
constexpr int kRotaryAxisParam = 323;        // items 0-5: the axis is rotary
constexpr int kMotionStatusParam = 324;      // real-time status: online, work offset, G codes
constexpr int kRunTimeItem = 2;
constexpr int kCurrentLineTextItem = 0;      // #324 "当前执行行信息："
constexpr int kCurrentSpeedItem = 1;         // #324 "当前速度", units per minute
constexpr int kCurrentSegmentIdItem = 3;     // #324 "当前执行链表序号"
constexpr int kCurrentWorkOffsetItem = 4;    // #324 "当前工件坐标系"
constexpr int kCurrentLengthPlaneItem = 5;   // #324 items 5-7: plane, code, H number of the tool length
constexpr int kCurrentLengthCodeItem = 6;
constexpr int kCurrentLengthNumberItem = 7;
constexpr int kCurrentToolVectorItem = 8;    // #324 items 8-10: tool vector X, Y, Z
constexpr int kCurrentSpindleSpeedItem = 11; // #324 "主轴转速"
// Six-item blocks of #300.
constexpr int kMachineCoordItem = 0;
constexpr int kWorkCoordItem = 6;
constexpr int kRtcpWorkCoordItem = 12;
constexpr int kJointCoordItem = 18;
constexpr int kJointOffsetCoordItem = 24;
constexpr int kMachineShownItem = 30;
constexpr int kWorkShownItem = 36;
constexpr int kRtcpShownItem = 42;
constexpr int kPausePositionItem = 48;       // #300 items 48-53: programmed X..C at the pause
constexpr int kControllerOnlineItem = 12;    // "控制卡联机": packets go out only while set
constexpr int kGearRatioParam = 325;         // pulses per unit
// Planner limits per axis, items 0-5.
constexpr int kAxisPositiveSpeedParam = 326; // mm/min; |value| <= 1e-9: no limit
constexpr int kAxisNegativeSpeedParam = 327;
constexpr int kAxisAccelerationParam = 328;  // mm/s^2
constexpr int kAxisJerkParam = 329;          // mm/s^3
constexpr int kMotionParam = 330;            // the motion settings
constexpr int kArcFeedFactorItem = 6;        // "圆弧段速度比例:"
constexpr int kChordErrorItem = 7;           // "圆弧拆分弦高误差:"
constexpr int kInchMachineItem = 8;          // true: the machine unit is the inch
constexpr int kDefaultFeedItem = 13;
constexpr int kRigidTapItem = 28;            // set while a rigid tapping runs
constexpr int kResumeStartPointItem = 30;    // "恢复加工起点位置?:": resume at the pause position
constexpr int kMainProgramItem = 35;
constexpr int kRotaryConfigItem = 36;
constexpr int kArmLengthItem = 37;           // "摆臂长度:"
constexpr int kShortestRotaryPathItem = 38;
constexpr int kRtcpOnItem = 39;              // "rtcp开启?"
constexpr int kAxisCentreFirstItem = 40;     // items 40-42 "X轴心偏距:"..: between the rotary axes
constexpr int kRotaryStepItem = 48;          // degrees per RTCP sub-move
constexpr int kSwingCentreFirstItem = 50;    // items 50-52, swing axis to spindle axis
constexpr int kLayoutParam = 331;            // 3D view and layout
constexpr int kClearTrackItem = 2;           // "清除刀路:", the tool path's clear request
constexpr int kLayoutStatsParam = 336;       // statistics of the tool-path layout
constexpr int kCurrentSegmentParam = 332;    // one PARSELIST value
constexpr int kShownSegmentParam = 357;      // one PARSELIST value: the segment shown last
constexpr int kMachiningSetParam = 334;      // the machining file set, SEQUENCETEMPLATE records
constexpr int kControllerGroupsParam = 337;  // items: group numbers of the controller's groups
constexpr int kAxisGroupBaseItem = 0;        // first of the six axis groups
constexpr int kCardControlBaseItem = 1;
constexpr int kCardStatusBaseItem = 2;
constexpr int kMpgBaseItem = 5;
constexpr int kAxisStateBaseItem = 6;        // number of the axis-state group
constexpr int kSpindleParam = 338;
constexpr int kSpindleInterfaceItem = 0;
constexpr int kServoSpindleAxisItem = 5;
constexpr int kSpindleCodeModeItem = 22;     // built-in spindle codes, no library program
constexpr int kCoolantParam = 339;           // items: on delay, off delay, port, level
constexpr int kLubricationParam = 340;
constexpr int kExternalResetParam = 342;
constexpr int kToolXOffsetParam = 353;
constexpr int kToolYOffsetParam = 354;
constexpr int kAxisAngleParam = 361;         // items 0-2: XY, XZ, YZ squareness angles in degrees
// #361 items 3-6: mounting angles (misalignment) of the 5th axis (3, 4) and the 4th axis (5, 6).
constexpr int kFifthAngle1Item = 3;
constexpr int kFifthAngle2Item = 4;
constexpr int kFourthAngle1Item = 5;
constexpr int kFourthAngle2Item = 6;
constexpr int kMachiningFileNamesParam = 362;
constexpr int kGroupedComboParam = 363;      // its entries are every 59th item
constexpr int kWatchedPartPairsParam = 364;  // full build: part pairs under watch and their outputs
constexpr int kProbeSettingsParam = 2060;      // items 2 and 3 place the calibration reference
constexpr int kCalibSampleParam = 9528;        // axis-calibration samples
constexpr int kCalibResultParam = 9530;        // axis-calibration parameters and statistics
constexpr int kRotaryLettersParam = 9529;      // items 4, 5: letters of the rotary axes

// #319: the machine interpreter's run flags.
constexpr int kRunFlagsParam = 319;
constexpr int kRunRequestItem = 3;  // its item version is the unfinished-run marker
constexpr int kPauseItem = 7;
constexpr int kSyncItem = 8;
constexpr int kMdiItem = 10;
constexpr int kSimulationItem = 11;
constexpr int kResetRequestItem = 1;  // "外部复位请求:"
constexpr int kPauseRequestItem = 2;  // "外部暂停请求:"
constexpr int kSimulationRateItem = 16;  // "仿真倍率", percent
// Further run-flag items of the run control (#319 for the machine interpreter).
constexpr int kRequestHandledItem = 0;      // "外部请求处理状态:", owned by the watchdog
constexpr int kMacroParseItem = 4;          // "宏解析?:"
constexpr int kRunParseModeItem = 5;        // "解析模式:"
constexpr int kRunTerminatedItem = 6;       // "异常终止?:"
constexpr int kResumeItem = 9;              // "恢复加工?:"
constexpr int kStartAtLineItem = 14;        // "指定行启动?:"
constexpr int kConvertOnlyItem = 17;
constexpr int kConvertedBareItem = 18;      // converted-line file without its first and last texts
constexpr int kConvertedPathItem = 19;      // text: path of the converted program
constexpr int kRunConvertedItem = 20;       // run the converted program instead of the machining file
constexpr int kStartAtPositionItem = 21;    // next sequence starts at the machine position

// #299 value: the 41-field status text sent to the controller; items 6-11 (item attribute):
// jump requests of X..C, written by the link.
constexpr int kMachineStatusTextParam = 299;
constexpr int kMachiningFileParam = 403;     // value: the machining program's path
constexpr int kMdiFileParam = 404;           // value: the MDI program's path
// #405 value: the machine interpreter's library folder with a trailing "/"; also put before a
// bare MDI name.
constexpr int kLibraryPathParam = 405;
// #419 value: path of the custom machine model; items: the model parts and the lights.
constexpr int kCustomModelParam = 419;
constexpr int kScriptStatusFirstParam = 420; // #420 to #422: status of script interpreters 1 to 3
// Tool racks: pairs (x, z) with the side in the channel; triples (x, y, z); the tools parked in
// the triple rack from item 11 on.
constexpr int kPairRackParam = 505;
constexpr int kTripleRackParam = 508;
constexpr int kRackToolsParam = 511;
constexpr int kStepTypeParam = 615;          // item 1: statement type of the single step
constexpr int kToolChangerParam = 901;       // item 0: the tool-changer kind; > 0: item 1 is the tool of the pause record
// Axis and spindle set-up of older projects, converted on reading.
constexpr int kAxisSetupParam = 902;
constexpr int kSpindleSetupParam = 903;
constexpr int kInterruptedRunParam = 930;
// Sources of the machine status text (#299) that scripts and other subsystems fill.
constexpr int kStatusRangeParam = 912;       // item maxima 0-5
constexpr int kStatusScriptValueParam = 945; // item 0
constexpr int kStatusSelectorParam = 1000;   // value: index of its own item that is sent

// The controller link.
constexpr int kMotionValueParam = 1001;      // its own value travels in *.motion
constexpr int kDiscoveredParam = 1004;       // discovered controllers
// A container's device list, item r for row r of its device table: #1004 (kDiscoveredParam)
// the address texts, #1005 the port texts, #1006 the connection states.
constexpr int kDevicePortsParam = 1005;
constexpr int kDeviceStatesParam = 1006;
constexpr int kNetworkParam = 1008;
constexpr int kControllerAddressItem = 9;    // items 9-12
constexpr int kNetworkFlagItem = 13;
constexpr int kUdpQueueCountItem = 15;       // non-zero: the queue count is asked over UDP
constexpr int kControllerPortItem = 16;
constexpr int kInUseItem = 20;               // in-use flag of the chosen controller
constexpr int kOutputStatesParam = 1023;     // never grown by a write without item selector
constexpr int kKeyStateParam = 1028;
constexpr int kModbusRequestParam = 9044;    // value and items: the pending request
constexpr int kModbusConnectionParam = 9045;
// Default tables of a Modbus endpoint: digital inputs and outputs, the digital I/O,
// analogue-input and analogue-output configurations, analogue inputs and outputs. A changed
// item of #1029 also sends the external key of its index; #1030 is never grown by a write
// without item selector.
constexpr int kModbusInputsParam = 1029;
constexpr int kModbusOutputsParam = 1030;
constexpr int kModbusIoConfigParam = 1035;
constexpr int kModbusAnalogInConfigParam = 1036;
constexpr int kModbusAnalogInputsParam = 1037;
constexpr int kModbusAnalogOutConfigParam = 1038;
constexpr int kModbusAnalogOutputsParam = 1039;
// The axis groups, #(1010 + l) the group of logical axis l, also kept in the controller's flash:
// #1010 to #1015; the default numbers of #337 item 0.
constexpr int kAxisGroupFirstParam = 1010;
constexpr int kAxisLinkItem = 28;            // of an axis group: the logical axis it announces
constexpr int kFlashAxisGroupCount = 6;

// #6000, #6001: the options and the result and selection list of the DXF built-ins, which the
// forms show; #9048's version is the program line picked in the 3D view.
constexpr int kDxfOptionsParam = 6000;
constexpr int kDrillModeItem = 0;            // drill ordering mode
constexpr int kSerpentineItem = 1;           // rows run back and forth
constexpr int kDxfItemParam = 6001;
constexpr int kProgramLineParam = 9048;      // channel: line where the single-step form was shown
// #9047: max, the size limit of text file views in thousands of bytes; permission and channel
// carry the program line to the 3D view (its permission: sequence of the highlighted line);
// value: path of the machining file while a block is shown.
constexpr int kProgramLinkParam = 9047;
// #9980: display settings of the main window, the forms and the 3D view.
constexpr int kDisplaySettingsParam = 9980;
constexpr int kKeyClickItem = 0;             // #9980: non-zero plays the forms' key click
constexpr int kChunkLimitItem = 5;           // chunks kept for the newest workpiece track
// #9980 item 6: size limit of the text file views and of "getFileLineNum", in thousands of bytes.
constexpr int kFileSizeLimitItem = 6;
// #9516: item 0, only every n-th segment is drawn (start-up makes 0 into 1); item titles 0-3
// replace the 3D view's default hints, title 4 prefixes a pick.
constexpr int kTrackSamplingParam = 9516;
// #9992: geometries of the main, auxiliary, system and tool windows.
constexpr int kGeometryParam = 9992;
// Close requests of a container's tabs: item 0 the tab index (-1 all), item 1 set to 1.
constexpr int kCloseRequestParam = 9993;
// Keys of the forms: #9994's value is the item that receives the next captured key text (-1
// while no capture runs, and so set at start-up), #9995 the key table and the capture's target
// parameter; #808 is set to 0 when the operator leaves a line edit with Escape.
constexpr int kKeyCaptureParam = 9994;
constexpr int kKeyTableParam = 9995;
constexpr int kLineEditEscapeParam = 808;
// The drawing writer's groups: #6000 (kDxfOptionsParam) its entity log, #(6000 + k) block k,
// #(6500 + j) contour j. The last numbers keep them clear of each other and of #7050 on.
constexpr int kDxfContourFirstParam = 6500;
constexpr int kDxfLastBlockGroup = 499;
constexpr int kDxfLastContourGroup = 549;
// #9046 items: modal G, H, D, M, F, S, T texts of the shown block; start-up grows it to 30 items.
constexpr int kStatusTextsParam = 9046;
constexpr int kErrorTextParam = 9049;        // items: the error texts, item k for code k
// #9000 to #9049: help and text parameters, which the project files leave out.
constexpr int kHelpFirstParam = 9000;
constexpr int kHelpLastParam = kErrorTextParam;
// Widget registry of the main form: one parameter per widget class, tested in table order; the
// view and any other widget go to the first. Its classes end at #9816, the range at #9849.
constexpr int kWidgetRegistryFirstParam = 9800;
constexpr int kTableRegistryParam = 9801;
constexpr int kTreeRegistryParam = 9802;
constexpr int kRegistryLastParam = 9816;
constexpr int kWidgetRegistryLastParam = 9849;
constexpr int kFramParam = 9989;
constexpr int kTickStateParam = 9990;        // channel: milliseconds since the poll timer started
constexpr int kShareMemParam = 9996;         // items mirror the doubles of "ShareMem"
constexpr int kLastErrorParam = 9997;        // value: message; item 0 file or " "; item 1 line+1 or -1
constexpr int kDebugValueParam = 9999;       // value: the last "Debug" value

// Controller state that the link writes from the controller's replies and reports.
constexpr int kSignalLampParam = 341;        // item 6: controller state, 2 while reset
// The controller's groups, the default numbers of #337 items 1, 2 and 5.
constexpr int kCardControlParam = 1020;      // the controller's control and rate items
constexpr int kCardStatusParam = 1021;       // the controller's status: axis states, rates
constexpr int kCardAxisStateFirstItem = 3;   // #1021 items 3-8: axis states, by logical axis
constexpr int kCardRateAllItem = 10;         // #1021: the overall rate, percent
constexpr int kCardSpindleRateItem = 11;     // #1021: spindle override, percent
constexpr int kInputStatesParam = 1022;      // controller inputs; `max` the number it reports
constexpr int kMpgStateParam = 1024;         // hand-wheel state and settings
constexpr int kCardAxisParam = 1026;
constexpr int kAxisRowsParam = 1027;         // rows of six axis positions (reply 59)
// The machine interpreter's run control.
constexpr int kSequenceStateParam = 333;     // item 2 current file-set entry, item 3 sequence confirmed
constexpr int kSequenceEntryItem = 2;
constexpr int kSequenceConfirmedItem = 3;
constexpr int kSequenceStartItem = 4;        // #333 items 4 to 9: start machine coordinates X..C
constexpr int kMachiningTypeItem = 10;       // #333 "加工类型：", 0 single machining
constexpr int kCallFrameTemplateParam = 344; // title and item texts of every call frame
constexpr int kConvertedTextsParam = 5996;   // title and description frame the converted-line file
constexpr int kIoCommandParam = 7100;        // items 0-2 bits, mask, time; item 3 queues them
constexpr int kIoCommandTriggerItem = 3;
constexpr int kIoRepeatParam = 7101;         // items 0-4; item 5 queues them
constexpr int kIoRepeatTriggerItem = 5;
constexpr int kCallFrameFirstParam = 8000;   // + 1000 x interpreter number + slot
constexpr int kScratchLastParam = 8999;      // #8000 to #8999 are emptied at start-up
