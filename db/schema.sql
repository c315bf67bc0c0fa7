-- Tables of the configuration database "sys.mdb". Every numeric column is INTEGER (64 bits), so it
-- carries the 8-, 16- and 32-bit values of the records; the loads narrow them to the field width.
-- The two 64-bit masks of SystemLog are unsigned and kept as decimal text.
-- The leading "id" columns of MoveDetect, Actions and PTZCruise are row counters that the program
-- never writes; the load reads the columns after them by position.

create table DeviceInfo(DeviceID integer, IsUsed integer, DevIP text, DeviceName text, cUserName text,
  cPassword text, ServPort integer, IsLocal integer, CameraNum integer, StartCamera integer,
  ValidCameras integer, CameraState integer, Serial text);
create index DeviceInfoKey on DeviceInfo(DeviceID);

create table NVRCameraInfo(iDevID integer, iChan integer, cCameraID text, CameraName text,
  CameraIndex integer, ConnectWithStreamMedia integer, StreamIP text, StreamMediaPort integer,
  LinkMode integer);
create index NVRCameraInfoKey on NVRCameraInfo(iDevID, iChan);

create table CameraView(DevChanID integer, EnableHide integer, ShowChanName integer, ShowOsd integer,
  OsdType integer, OsdAttrib integer, VideoFormat integer, Brightness integer, Contrast integer,
  Saturation integer, Hue integer, OsdTopLeftX integer, OsdTopLeftY integer, ShowNameTopLeftX integer,
  ShowNameTopLeftY integer,
  HideAreaTopLeftX0 integer, HideAreaTopLeftY0 integer, HideAreaWidth0 integer, HideAreaHeight0 integer,
  HideAreaTopLeftX1 integer, HideAreaTopLeftY1 integer, HideAreaWidth1 integer, HideAreaHeight1 integer,
  HideAreaTopLeftX2 integer, HideAreaTopLeftY2 integer, HideAreaWidth2 integer, HideAreaHeight2 integer,
  HideAreaTopLeftX3 integer, HideAreaTopLeftY3 integer, HideAreaWidth3 integer, HideAreaHeight3 integer);
create index CameraViewKey on CameraView(DevChanID);

create table Compress(DevChanID integer,
  StreamType integer, Resolution integer, BitrateType integer, PicQuality integer, VideoBitrate integer,
  VideoFrameRate integer, IntervalFrameI integer, InervalIBPFrame integer,
  StreamTypeSub integer, ResolutionSub integer, BitrateTypeSub integer, PicQualitySub integer,
  VideoBitrateSub integer, VideoFrameRateSub integer, IntervalFrameISub integer, InervalIBPFrameSub integer,
  StreamTypeEvt integer, ResolutionEvt integer, BitrateTypeEvt integer, PicQualityEvt integer,
  VideoBitrateEvt integer, VideoFrameRateEvt integer,
  recCustom integer, netCustom integer, evtCustom integer);
create index CompressKey on Compress(DevChanID);

create table ChanPTZCfg(DevChanID integer, IsUsed integer, Baudrate integer, Parity integer,
  Databits integer, Stopbits integer, Flowctrl integer, Address integer, Type integer, bReverse integer);
create index ChanPTZCfgKey on ChanPTZCfg(DevChanID);

create table RecSchedule(DevChanID integer, UseTemplete integer, PreRecordTime integer,
  postRecordTime integer, IsRecord integer, DayIdx integer,
  RecSched_RecTime0 integer, RecSched_RecTime1 integer, RecSched_RecTime2 integer, RecSched_RecTime3 integer,
  RecSched_RecTime4 integer, RecSched_RecTime5 integer, RecSched_RecTime6 integer, RecSched_RecTime7 integer,
  RecSched_Rectype0 integer, RecSched_Rectype1 integer, RecSched_Rectype2 integer, RecSched_Rectype3 integer,
  RecSched_Rectype4 integer, RecSched_Rectype5 integer, RecSched_Rectype6 integer, RecSched_Rectype7 integer);
create index RecScheduleKey on RecSchedule(DevChanID);

create table RecSchedTemplate(TemplateID integer, TemplateName text, postRecordTime integer,
  PreRecordTime integer, DayIdx integer,
  RecSched_RecTime0 integer, RecSched_RecTime1 integer, RecSched_RecTime2 integer, RecSched_RecTime3 integer,
  RecSched_RecTime4 integer, RecSched_RecTime5 integer, RecSched_RecTime6 integer, RecSched_RecTime7 integer,
  RecSched_Rectype0 integer, RecSched_Rectype1 integer, RecSched_Rectype2 integer, RecSched_Rectype3 integer,
  RecSched_Rectype4 integer, RecSched_Rectype5 integer, RecSched_Rectype6 integer, RecSched_Rectype7 integer);

create table ScheduleBackup(id integer primary key autoincrement, DevChanID integer, DayIdx integer,
  RecSched_RecTime0 integer, RecSched_RecTime1 integer, RecSched_RecTime2 integer, RecSched_RecTime3 integer,
  RecSched_RecTime4 integer, RecSched_RecTime5 integer, RecSched_RecTime6 integer, RecSched_RecTime7 integer,
  RecSched_Rectype0 integer, RecSched_Rectype1 integer, RecSched_Rectype2 integer, RecSched_Rectype3 integer,
  RecSched_Rectype4 integer, RecSched_Rectype5 integer, RecSched_Rectype6 integer, RecSched_Rectype7 integer);

create table MoveDetect(id integer primary key autoincrement, DevChanID integer, Enable integer,
  Sensitivity integer, MovePercent integer, type integer,
  LeftTop0 integer, RightBottom0 integer, LeftTop1 integer, RightBottom1 integer,
  LeftTop2 integer, RightBottom2 integer, LeftTop3 integer, RightBottom3 integer,
  LeftTop4 integer, RightBottom4 integer, LeftTop5 integer, RightBottom5 integer,
  LeftTop6 integer, RightBottom6 integer, LeftTop7 integer, RightBottom7 integer);
create index MoveDetectKey on MoveDetect(DevChanID);

create table VLDetect(DevChanID integer, Enable integer, type integer);
create index VLDetectKey on VLDetect(DevChanID);

create table ShelterDetect(DevChanID integer, EnableHideAlarm integer, HideAlarmAreaTopLeftX integer,
  HideAlarmAreaTopLeftY integer, HideAlarmAreaWidth integer, HideAlarmAreaHeight integer, type integer);
create index ShelterDetectKey on ShelterDetect(DevChanID);

create table Actions(id integer primary key autoincrement, AlarmID integer, EnableHandle integer,
  HandleType integer, AttachImageIdx integer, AudioIndex integer, RelayOutTime integer, PopChan integer,
  RecordTime integer, RecordChannel0 integer, RecordChannel1 integer,
  RelayOut0 integer, RelayOut1 integer, RelayOut2 integer, RelayOut3 integer,
  RelayOutClose0 integer, RelayOutClose1 integer, RelayOutClose2 integer, RelayOutClose3 integer,
  EnablePreset0 integer, EnablePreset1 integer, EnableCruise0 integer, EnableCruise1 integer,
  EnableTrack0 integer, EnableTrack1 integer,
  Preset00 integer, Preset01 integer, Preset02 integer, Preset03 integer, Preset04 integer, Preset05 integer,
  Preset06 integer, Preset07 integer, Preset08 integer, Preset09 integer, Preset10 integer, Preset11 integer,
  Preset12 integer, Preset13 integer, Preset14 integer, Preset15 integer,
  PresetRemainTime00 integer, PresetRemainTime01 integer, PresetRemainTime02 integer, PresetRemainTime03 integer,
  PresetRemainTime04 integer, PresetRemainTime05 integer, PresetRemainTime06 integer, PresetRemainTime07 integer,
  PresetRemainTime08 integer, PresetRemainTime09 integer, PresetRemainTime10 integer, PresetRemainTime11 integer,
  PresetRemainTime12 integer, PresetRemainTime13 integer, PresetRemainTime14 integer, PresetRemainTime15 integer,
  PresetRemainTime16 integer, PresetRemainTime17 integer, PresetRemainTime18 integer, PresetRemainTime19 integer,
  PresetRemainTime20 integer, PresetRemainTime21 integer, PresetRemainTime22 integer, PresetRemainTime23 integer,
  PresetRemainTime24 integer, PresetRemainTime25 integer, PresetRemainTime26 integer, PresetRemainTime27 integer,
  PresetRemainTime28 integer, PresetRemainTime29 integer, PresetRemainTime30 integer, PresetRemainTime31 integer,
  BackToPreset00 integer, BackToPreset01 integer, BackToPreset02 integer, BackToPreset03 integer,
  BackToPreset04 integer, BackToPreset05 integer, BackToPreset06 integer, BackToPreset07 integer,
  BackToPreset08 integer, BackToPreset09 integer, BackToPreset10 integer, BackToPreset11 integer,
  BackToPreset12 integer, BackToPreset13 integer, BackToPreset14 integer, BackToPreset15 integer);
create index ActionsKey on Actions(AlarmID);

create table GuardTime(AlarmID integer, DayIndex integer,
  AlarmTime0 integer, AlarmTime1 integer, AlarmTime2 integer, AlarmTime3 integer,
  AlarmTime4 integer, AlarmTime5 integer, AlarmTime6 integer, AlarmTime7 integer);
create index GuardTimeKey on GuardTime(AlarmID);

create table SystemLog(lsh integer primary key autoincrement, IPAdress text, Operator text,
  LogTime text, RemoteFlag integer, DeviceID integer, CameraID integer, AlarmInID integer,
  AlarmOutID integer, MajorLogType integer, SubLogType integer, CompoundAlarmFlag integer,
  CompoundID text, PresetNum integer, PresetName text, ReuseFlag integer, LinkRecCamera text);
create index SystemLogTime on SystemLog(ReuseFlag, LogTime);

create table NVRUser(UserID integer, UserType integer, UserLock integer, cUserName text, cPassword text,
  IPAddr integer, macAddr0 integer, macAddr1 integer, macAddr2 integer, macAddr3 integer,
  macAddr4 integer, macAddr5 integer);

create table UserRight(UserID integer, RightType integer, NVRRight0 integer, NVRRight1 integer,
  NVRRight2 integer, NVRRight3 integer);
create index UserRightKey on UserRight(UserID);

create table SensorDevice(SensorDeviceID integer, IsUsed integer, IsLocal integer, Mode integer,
  byIndex integer, SensorName text, DevIP integer, type integer, Enable integer, HasAdded integer);

create table RelayDevice(RelayDeviceID integer, IsUsed integer, IsLocal integer, Mode integer,
  byIndex integer, RelayName text, DevIP integer, HasAdded integer);

create table ExcptInfo(ExceptionName text, Enable integer, type integer);

create table MailInfo(Body text, Mailbcc text, Mailcc text, Mailfrom text, Mailname text,
  Mailpassword text, Mailto text, SMTPAdr text, Subject text, SMTPPort integer);

create table AudioFile(FileName text, FilePath text, FileID integer);

create table System(CappicMode integer, CappicPath text, CutPath text, urgentRecTime integer,
  LogSaveDays integer, Beep integer, LockScreen integer, ChannelChange integer, Enable integer,
  OSuser text, OSpassword text, RebootDay integer, RebootTime text);

create table Net(DvrName text, NetconnectEnable integer, ClientPort integer, MaxConnect integer,
  HttpPort integer, CheckTime integer, AlarmIP integer, AlarmPort integer);

create table SysDiskSet(Disk_Name text);

create table PTZPreset(DevChanID integer, PstID integer, PstName text, IsUsed integer, Disable integer);
create index PTZPresetKey on PTZPreset(DevChanID);

create table PTZCruise(id integer primary key autoincrement, DevChanID integer, CruiseID integer,
  CruName text, IsUsed integer,
  pstInfo00 integer, pstInfo01 integer, pstInfo02 integer, pstInfo03 integer, pstInfo04 integer,
  pstInfo05 integer, pstInfo06 integer, pstInfo07 integer, pstInfo08 integer, pstInfo09 integer,
  pstInfo10 integer, pstInfo11 integer, pstInfo12 integer, pstInfo13 integer, pstInfo14 integer,
  pstInfo15 integer, pstInfo16 integer, pstInfo17 integer, pstInfo18 integer, pstInfo19 integer,
  pstInfo20 integer, pstInfo21 integer, pstInfo22 integer, pstInfo23 integer, pstInfo24 integer,
  pstInfo25 integer, pstInfo26 integer, pstInfo27 integer, pstInfo28 integer, pstInfo29 integer,
  pstInfo30 integer, pstInfo31 integer);
create index PTZCruiseKey on PTZCruise(DevChanID);

create table PTZTrack(DevChanID integer, TrackID integer, TrackName text, IsUsed integer);
create index PTZTrackKey on PTZTrack(DevChanID);

create table PrevGroup(GroupID integer, GroupName text, Layout integer, Stoptime integer,
  WndCount integer, Used integer);

create table GroupItem(GroupID integer, WndIndex integer, DeviceID integer);
create index GroupItemKey on GroupItem(GroupID);

create table GroupItem_old(GroupID integer, WndIndex integer, DeviceID integer);

create table EmapInfo(Maplsh integer, Highlsh integer, SavePath text, MapName text, PosWid integer,
  PosHeit integer, Temp1 integer, Temp2 integer, szTemp1 text, szTemp2 text);

create table EmapElementInfo(ElementLsh integer, ElementType integer, MapBelongLsh integer,
  ElementName text, LinkObjectLsh integer, LinkObjectTemp integer, xPos integer, yPos integer,
  Temp1 integer, Temp2 integer, szTemp1 text, szTemp2 text);

create table ShortKey(id integer primary key autoincrement, Enable integer);

create table DDNS(dnsIndex integer, dnsPort integer, dnsEnable integer, dnsUser text,
  dnsPassword text, dnsTavoDomain text, dnsServDomain text);

create table SysEquip(boxIsAdd integer, boxComPort integer, ptzComPort integer, boxName text,
  boxRelayMode text, boxSensorMode text, boxAddress integer, boxID integer, boxInputNum integer,
  boxMode integer, boxOutputNum integer, boxType integer, boxBaudRate integer, boxDataBit integer,
  boxFlowctrl integer, boxParity integer, boxStopBit integer, smsComPort integer, smsCenter text,
  smsPhoneNum1 text, smsPhoneNum2 text, smsPhoneNum3 text, smsBaudRate integer, smsParity integer,
  smsDataBit integer, smsStopBit integer);

create table POSBasic(POSID integer, Used integer, POSName text, POSConnection integer,
  IOServerType integer, IOServerIP text, Port integer, ConnectCamera1 integer, ConnectCamera2 integer,
  POSDataDisplay integer, Baudrate integer, Databit integer, Stopbit integer, Parity integer,
  Folwctrl integer, RuleID integer);

create table RuleParam(RuleID integer, RuleName text, Used integer);

create table POSDisplay(Font text, FontColor integer, Bold integer, BKColor integer, Transparence integer,
  RegionX integer, RegionY integer, RegionWidth integer, RegionHeight integer, Used integer);

create table Version(DatabaseVersion text);
insert into Version(DatabaseVersion) values('1.0');
