-- A small office: five customers (one whose price type is gone, one with a
-- quote in the name, one without an address), their sales across the end of
-- May 2024 and the end of 2024 (one at 00:00:00 on the first of a month, one
-- of a customer who is gone, one under an earlier holder's name), closings,
-- transfers, reissues, read-backs and refunds. Quantities bought are whole
-- kWh, as the program records them (Buy_q holds whole numbers).
insert into PriceType (Price_id, Price_type, Base_P, Addon_p, Plus_p, City_p, Sanxia_p) values (1, '居民生活', 0.5, 0.02, 0.01, 0.005, 0), (2, '商业用电', 0.8, 0, 0, 0, 0);
insert into MtrType (Type_id, Mtr_Type, Mtr_spec, Max_qant, Alam_1, Alam_2) values (1, '单相', '5(20)A', 500, 20, 10), (2, '三相', '1.5(6)A', 9999, 20, 255);
insert into adm (ID, Pwd, Name, Class) values ('op1', '1', '张敏', 1), ('op2', '2', '刘洋', 1);
insert into Usr (Usr_id, Usr_Name, Phone, Addr, Per_iden, BT, MtrNo, Mtr_id, Rat_id, Price_id, Card_T, Buy_T, Remain, Alam_1, Alam_2, Dat, Optr) values
 (1001, '王明', '13800000001', '城关镇建设路1号', '130102198001010012', '1:1', 'M1001', 1, 1, 1, 6, 6, 0.25, 20, 10, '2024-01-05 09:00:00', 'op1'),
 (1002, '李红', '13800000002', '城关镇幸福路2号', '130102198502020024', '100:5', 'M1002', 2, 1, 2, 4, 4, 0, 20, 10, '2024-05-31 23:59:59', 'op2'),
 (1003, '王小二', NULL, NULL, NULL, '1:1', 'M1003', 1, 1, 1, 2, 2, 0, 20, 10, '2024-06-01 00:00:00', 'op1'),
 (1004, '赵六', '13800000004', '南关村4号', NULL, '1:1', 'M1004', 1, 1, 9, 0, 0, 0, 20, 10, '2024-03-03 10:00:00', 'op1'),
 (1005, '张''三', '13800000005', '南关村5号', NULL, '1:1', 'M1005', 1, 1, 1, 0, 0, 0, 20, 10, '2024-04-01 08:30:00', 'op2');
insert into UsrBuy (Usr_id, Usr_Name, Buy_q, Card_T, Buy_T, Price, PMoney, Pay, Remain, Invoice, Dat_Buy, Optr, Memo, Addr, PrintNo) values
 (1001, '王大明', 100, 1, 1, 0.535, 53.5, 53.5, 0, '202402010001', '2024-02-01 10:00:00', 'op1', NULL, '城关镇建设路1号', 1),
 (1006, '孙七', 40, 3, 3, 0.535, 21.4, 21.4, 0, '202405300001', '2024-05-30 10:00:00', 'op2', NULL, '北关村7号', 1),
 (1001, '王明', 10, 2, 2, 0.535, 5.35, 5.35, 0, '202405310001', '2024-05-31 08:00:00', 'op1', NULL, '城关镇建设路1号', 1),
 (1002, '李红', 20, 1, 1, 0.8, 16.4, 16.4, 0, '202405310002', '2024-05-31 12:30:00', 'op2', NULL, '城关镇幸福路2号', 1),
 (1003, '王小二', 30, 1, 1, 0.535, NULL, 16.05, 0, '202405310003', '2024-05-31 23:59:59', 'op1', NULL, NULL, 1),
 (1001, '王明', 50, 3, 3, 0.535, 26.75, 26.75, 0, '202406010001', '2024-06-01 00:00:00', 'op2', NULL, '城关镇建设路1号', 1),
 (1001, '王明', 0, 4, 4, 0.535, 0, 0, 0, NULL, '2024-06-01 09:15:00', 'op1', '补卡', '城关镇建设路1号', 0),
 (1002, '李红', 100, 2, 2, 0.8, 80, 80, 0, '202406150001', '2024-06-15 12:00:00', 'op1', NULL, '城关镇幸福路2号', 1),
 (1001, '王明', 80, 5, 5, 0.535, 42.8, 42.8, 0.25, '202412310001', '2024-12-31 23:59:59', 'op1', NULL, '城关镇建设路1号', 1),
 (1002, '李红', 60, 3, 3, 0.8, 48, 48, 0, '202501010001', '2025-01-01 00:00:00', 'op2', NULL, '城关镇幸福路2号', 1),
 (1003, '王小二', 25, 2, 2, 0.535, 13.38, 13.38, 0, '202501020001', '2025-01-02 08:00:00', 'op2', '换表', NULL, 1);
insert into DelUsr (Usr_id, Usr_Name, Mtr_Type, Mtr_Price, Rate, Buy_T, Card_T, Per_iden, Phone, Addr, B_Date, E_Date, Buy_Qant, Optr, Memo) values
 (2001, '周八', '单相|5(20)A', '居民生活', '5', 3, 3, NULL, '13900000001', '西关街8号', '2023-01-01 08:00:00', '2024-05-31 15:00:00', 300, 'op1', NULL),
 (2002, '吴九', '三相|1.5(6)A', '商业用电', '1.5', 7, 7, NULL, '13900000002', NULL, '2022-06-06 08:00:00', '2024-06-01 00:00:00', 900, 'op2', NULL);
insert into MoveUsr (Usr_Id, Usr_Name, Usr_iden, Usr_Addr, Usr_Phone, Move_Date, Optr, Memo) values
 (1001, '王大明', '130102197001010011', '城关镇建设路1号', '13700000001', '2024-03-01 10:00:00', 'op1', '过户'),
 (1002, '李小红', NULL, '城关镇幸福路2号', NULL, '2024-06-01 09:00:00', 'op2', '过户老用户');
insert into AddCard (Usr_id, Usr_Name, B_quant, Add_Quant, Dat, Optr, Memo) values
 (1001, '王明', 50, 0, '2024-06-01 09:15:00', 'op1', '补卡'),
 (1003, '王小二', 30, 0, '2024-06-02 14:00:00', 'op2', '补卡');
insert into Retu (Usr_id, Usr_name, Active_Eng, Used_Eng, Ret_Date, Card_T, Rate, Alarm1, Alarm2, BurNo) values
 (1001, '王明', 12.5, 300, '2024-05-31 16:00:00', 2, '5', 20, 10, 1),
 (1002, '李红', 0, 1250.75, '2024-06-03 09:00:00', 1, '1.5', 30, 5, 1);
insert into WasteNum (UsrId, UsrName, Addr, ENum, Phone, Memo, Dat) values
 (1001, '王明', '城关镇建设路1号', 10, '13800000001', '退补电量多买', '2024-05-31 08:30:00'),
 (1001, '王明', '城关镇建设路1号', -4, '13800000001', '退补电量', '2024-05-31 09:00:00'),
 (1002, '李红', '城关镇幸福路2号', 20, '13800000002', '退补电量', '2024-05-31 17:00:00'),
 (1003, '王小二', NULL, 5, NULL, '退补电量', '2024-06-02 10:00:00'),
 (1003, '王小二', NULL, NULL, NULL, '退补电量（未填）', '2024-06-02 11:00:00');
insert into Admrec (ID, Name, Class, BeginDat, EndDat, Memo) values
 ('admin', '系统管理员', '管理员', '2024-05-31 08:00:00', '2024-05-31 17:30:00', '正常退出'),
 ('op1', '张敏', '操作员', '2024-05-31 07:55:00', '2024-05-31 23:59:59', '正常退出'),
 ('op1', '张敏', '操作员', '2024-06-01 08:00:00', NULL, '非正常退出！'),
 ('admin', '系统管理员', '管理员', '2024-06-01 09:00:00', '2024-06-02 00:00:00', '正常退出');
