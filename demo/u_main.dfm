object f_main: Tf_main
  Left = 0
  Top = 0
  ClientHeight = 433
  ClientWidth = 578
  Caption = ''
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Menu = MainMenu1
  WindowState = wsMaximized
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object Splitter1: TSplitter
    Left = 0
    Top = 359
    Width = 578
    Height = 8
    Cursor = crVSplit
    Align = alTop
  end
  object Panel1: TPanel
    Left = 0
    Top = 0
    Width = 578
    Height = 121
    Align = alTop
    TabOrder = 0
    object Label3: TLabel
      Left = 8
      Top = 8
      Caption = 'ServerName'
    end
    object Label1: TLabel
      Left = 160
      Top = 8
      Caption = 'UserName'
    end
    object Label2: TLabel
      Left = 288
      Top = 8
      Caption = 'Password'
    end
    object Label4: TLabel
      Left = 8
      Top = 52
      Caption = 'Database'
    end
    object cb_servers: TComboBox
      Left = 8
      Top = 24
      Width = 145
      Height = 21
      ItemHeight = 13
      TabOrder = 0
    end
    object e_username: TEdit
      Left = 160
      Top = 24
      Width = 121
      Height = 21
      TabOrder = 1
      Text = 'sa'
    end
    object e_password: TEdit
      Left = 288
      Top = 24
      Width = 121
      Height = 21
      PasswordChar = '*'
      TabOrder = 2
    end
    object lb_databases: TCTLibComboBox
      Left = 8
      Top = 68
      Width = 145
      Height = 21
      Style = csDropDownList
      ItemHeight = 13
      TabOrder = 3
      OnChange = lb_databasesChange
      Sql = 'select name'#13#10'from master..sysdatabases'#13#10'order by name'
      DbName = 'db'
      MsgDialogs = []
      ShowDbMessages = []
      TrimResults = False
      RowsReturned = False
    end
    object btn_connect: TButton
      Left = 416
      Top = 22
      Width = 75
      Height = 25
      Caption = 'Connect'
      TabOrder = 4
      OnClick = btn_connectClick
    end
    object btn_execute: TButton
      Left = 496
      Top = 22
      Width = 75
      Height = 25
      Caption = 'Execute'
      TabOrder = 5
      OnClick = btn_executeClick
    end
    object btn_close: TButton
      Left = 416
      Top = 52
      Width = 75
      Height = 25
      Caption = 'Close'
      TabOrder = 6
      OnClick = btn_closeClick
    end
    object btn_about: TButton
      Left = 496
      Top = 52
      Width = 75
      Height = 25
      Caption = 'About'
      TabOrder = 7
      OnClick = btn_aboutClick
    end
    object lb: TListBox
      Left = 160
      Top = 52
      Width = 121
      Height = 61
      Hint = 'Standard Listbox. TCTLibQuery used to insert rows. "SELECT name FROM sysobjects"'
      ItemHeight = 13
      ParentShowHint = False
      ShowHint = True
      TabOrder = 8
    end
    object ct_lb: TCTLibListBox
      Left = 288
      Top = 52
      Width = 121
      Height = 61
      Hint = 'TCTLibListBox. "SELECT name FROM sysobjects"'
      ItemHeight = 13
      ParentShowHint = False
      ShowHint = True
      TabOrder = 9
      TableName = 'sysobjects'
      FieldName = 'name'
      DbName = 'db'
      ShowHeader = False
      HorizontalScrollbar = True
      TrimResults = False
      MsgDialogs = []
      ShowDbMessages = []
    end
    object ct_cb: TCTLibComboBox
      Left = 8
      Top = 94
      Width = 145
      Height = 21
      Hint = 'TCTLibComboListBox. "SELECT name FROM sysobjects"'
      ItemHeight = 13
      ParentShowHint = False
      ShowHint = True
      TabOrder = 10
      TableName = 'sysobjects'
      FieldName = 'name'
      DbName = 'db'
      RowsReturned = False
      TrimResults = False
      MsgDialogs = []
      ShowDbMessages = []
    end
    object ct_clb: TCTLibChkListBox
      Left = 416
      Top = 82
      Width = 155
      Height = 33
      Hint = 'TCTChkLibListBox. "SELECT name FROM sysobjects". The records where type=U are checked'
      ItemHeight = 13
      ParentShowHint = False
      ShowHint = True
      TabOrder = 11
      TableName = 'sysobjects'
      FieldName = 'name'
      CheckFieldName = 'type'
      CheckValue = 'S'
      DbName = 'db'
      HorizontalScrollbar = True
      TrimResults = False
      MsgDialogs = []
      ShowDbMessages = []
    end
  end
  object grid: TCTLibGrid
    Left = 0
    Top = 121
    Width = 578
    Height = 238
    Hint = 'TCTGrid'
    Align = alTop
    ColCount = 2
    DefaultRowHeight = 20
    FixedCols = 0
    RowCount = 2
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -12
    Font.Name = 'Courier'
    Font.Style = []
    Options = [goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected, goColSizing, goTabs, goThumbTracking]
    ParentFont = False
    ParentShowHint = False
    ShowHint = True
    TabOrder = 1
    DbName = 'db'
    MsgDialogs = [mdEnhMsg, mdEnhErr]
    ShowDbMessages = [smDbMsg, smDbErr]
    TrimResults = False
    SelectOnly = False
    DisConnectAtEnd = False
    ShowLineNum = True
    ShowHeader = True
    ShowHeaderOnNoRows = True
    ShowRowCount = True
    KeepHeader = False
    MaxRows = 0
  end
  object m_sql: TMemo
    Left = 0
    Top = 367
    Width = 578
    Height = 66
    Align = alClient
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -13
    Font.Name = 'Courier'
    Font.Style = []
    Lines.Strings = (
      'select db=db_name()'
      'go'
      ''
      'create table #mytable(f1 int, f2 varchar(10))'
      'insert #mytable(f1, f2)'
      '  values (1,'#39'One'#39')'
      'insert #mytable(f1, f2)'
      '  values (2,'#39'Two'#39')'
      'select *'
      'from #mytable'
      'go'
      ''
      'declare @i int'
      'select @i = 99'
      'select i = @i'
      'go'
      ''
      'select name,id,type'
      'from sysobjects'
      'order by name')
    ParentFont = False
    ScrollBars = ssBoth
    WordWrap = False
    TabOrder = 2
  end
  object query: TCTLibQuery
    Sql = 'select name'#13#10'from sysobjects'#13#10'order by name'
    DbName = 'db'
    CurFetchRows = 10
    MaxRows = 0
    ReadOnly = False
    TrimResults = False
    MsgDialogs = [mdEnhMsg, mdEnhErr]
    ShowDbMessages = [smDbMsg, smDbErr]
  end
  object MainMenu1: TMainMenu
    object Close1: TMenuItem
      Caption = 'Close'
      OnClick = btn_closeClick
    end
    object ConnectDisConnect1: TMenuItem
      Caption = '&Connect/DisConnect'
      OnClick = btn_connectClick
    end
    object Execute1: TMenuItem
      Caption = 'E&xecute'
      OnClick = btn_executeClick
    end
    object BulkCopy1: TMenuItem
      Caption = 'CTLibBulk'
      OnClick = BulkCopy1Click
    end
    object CTTable1: TMenuItem
      Caption = 'CTTable'
      OnClick = CTTable1Click
    end
    object ObjectInfo1: TMenuItem
      Caption = 'Object Info'
      OnClick = ObjectInfo1Click
    end
    object CTLibFunctions1: TMenuItem
      Caption = 'CTLibFunctions'
      OnClick = CTLibFunctions1Click
    end
    object About1: TMenuItem
      Caption = '&About'
      OnClick = btn_aboutClick
    end
  end
  object db: TCTLibDatabase
    DBName = 'master'
    UserName = 'sa'
    Rdbms = 'Sybase SQL Server'
    ContextName = 'default'
    ConProps = [cpBulk_Login]
    PacketSize = 512
    TextSize = 32768
    RowCount = 0
    TransLevel = tlLevel1
    ProcOptions = []
    DebugOptions = []
    Debug = False
    EmulateASE = False
    ForceClose = False
    MaxConnect = 25
    TimeOut = 60
    Language = 'us_english'
    CharSet = 'cp850'
    SortOrder = 'binary'
    IniFile = 'H:\SYBASE\INI\SQL.INI'
    MsgDialogs = [mdEnhMsg, mdEnhErr]
    ShowDbMessages = [smDbMsg, smDbErr]
    ServerList.Strings = (
      'SYBASE')
  end
end
